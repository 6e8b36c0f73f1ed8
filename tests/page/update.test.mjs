// The update section of the settings screen. The delivered build has updates off, so the other states are played.
import assert from "node:assert/strict";
import test from "node:test";
import { openPage, press, see, useStagewright } from "./harness.mjs";

const server = await useStagewright();

const IDLE = { actif: true, version: "1.0.0", canal: "stable", cherche: false, verifie: 0, evenements: {} };
const MARKUP = "<img src=x onerror=alert(1)>";
const OFFER = { version: "1.1.0", sens: "nouvelle", fichiers: 2, octets: 1_500_000, date: 0, notes: { en: MARKUP } };

/** The settings screen, where each action of `states` leads to that state. Gives the page and what it posted. */
async function playUpdates(t, first, states) {
  const page = await openPage(t, server, { screen: "parametres", tolerate: /403/ });
  const posted = [];
  let state = first;
  await page.route(/\/api\/maj/, (route) => {
    const action = route.request().url().split("/api/maj/")[1];
    if (action) posted.push(`${action} ${route.request().postData()}`);
    state = states[action] ?? state;
    return route.fulfill({ json: { ...IDLE, ...state } });
  });
  await page.reload();
  return { page, posted };
}

test("the delivered build says that it receives no updates", async (t) => {
  const page = await openPage(t, server, { screen: "parametres" });
  await see(page, "Cette version ne reçoit pas de mises à jour", "#maj-card");
});

test("an update is found, downloaded and restarted into", async (t) => {
  const states = {
    verifier: { offre: OFFER },
    telecharger: { offre: OFFER, progres: { fichier: 1, nombre: 2, octets: 1_500_000, total: 12_000_000 } },
  };
  const { page, posted } = await playUpdates(t, {}, states);
  await press(page, "Rechercher");
  await see(page, "2 fichiers à télécharger · 1,5 Mo");
  await see(page, MARKUP);
  assert.ok(await page.evaluate(() => MAJ.alert()));

  await press(page, "Télécharger");
  await see(page, "Fichier 1 sur 2 · 1,5 Mo sur 12 Mo");
  Object.assign(states.telecharger, { progres: null, pret: { version: "1.1.0", ancienne: false } });
  await press(page, "Redémarrer pour mettre à jour");
  const reloaded = page.waitForEvent("load");
  await see(page, "Stagewright se ferme pour se mettre à jour");
  await reloaded;
  assert.deepEqual(posted, ["verifier {}", 'telecharger {"ancienne":false}', "redemarrer {}"]);
});

test("going back is asked for as such, and failures are told", async (t) => {
  const offre = { ...OFFER, version: "0.9.0", sens: "ancienne" };
  const evenements = { echec: { de: "1.0.0", vers: "1.1.0", raison: MARKUP } };
  const erreur = { code: "empreinte", texte: "", args: [MARKUP] };
  const { page, posted } = await playUpdates(t, { offre, evenements }, { telecharger: { offre, erreur } });
  await see(page, `La version 1.1.0 n’a pas démarré : retour à la 1.0.0. ${MARKUP}`);
  await press(page, "Revenir à la version 0.9.0");
  await see(page, `${MARKUP} : fichier reçu altéré, refusé.`);
  assert.deepEqual(posted, ['telecharger {"ancienne":true}']);
});
