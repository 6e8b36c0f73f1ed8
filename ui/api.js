// The page's only road to Stagewright: the API client.
"use strict";

window.API = (() => {
  const token = document.querySelector('meta[name="brix-jeton"]')?.content ?? "";
  /** By stage id, what the last answer made from its route said: whether that road was laid from the stage's plan. */
  const routePlans = new Map();
  let onRoutePlan = () => {};

  function text(key, ...args) {
    return LANGUE.t(document.documentElement.lang, key, ...args);
  }

  /**
   * The arguments of a refusal or an alert, the last in the page's words where the server names its reason by a code
   * (`raison`): the server's fixed French words. The system's and the programs' own messages come as they are.
   */
  function reasoned(args, reason, word = String) {
    const shown = (Array.isArray(args) ? args : []).map(word);
    const key = reason && `raison.${reason.code}`;
    if (key && LANGUE.has(key) && shown.length) {
      shown[shown.length - 1] = text(key, ...(Array.isArray(reason.args) ? reason.args : []).map(word));
    }
    return shown;
  }

  function refusalMessage(answer, status) {
    const key = `err.${answer?.code}`;
    if (LANGUE.has(key)) return text(key, ...reasoned(answer.args, answer.raison));
    return answer?.erreur || text("err.http", status);
  }

  /**
   * An answer made from a stage's route (its previews) says in "X-Brix-Plan-Suivi" whether that road is of the
   * stage's plan; other answers, and those of a route that nobody can tell, say nothing and change nothing.
   */
  function notePlan(path, response) {
    const said = response.headers.get("X-Brix-Plan-Suivi");
    const [root, id] = path.split("/");
    if (root !== "speciales" || !id || (said !== "true" && said !== "false")) return;
    const stage = decodeURIComponent(id);
    if (routePlans.get(stage) === (said === "true")) return;
    routePlans.set(stage, said === "true");
    onRoutePlan(stage);
  }

  /** True or false once an answer made from the stage's route has told, else null. */
  function followsPlan(id) {
    return routePlans.get(id) ?? null;
  }

  /** `listener` is called with the stage's id when what its route's answers say of its plan changes. */
  function watchPlans(listener) {
    onRoutePlan = listener;
  }

  function readJson(response) {
    return response.json().catch(() => null);
  }

  /** The successful response, unread. Fails with a plain-text message in the user's language. */
  async function request(method, path, body) {
    const options = { method, headers: { "X-Brix-Jeton": token }, credentials: "same-origin", cache: "no-store" };
    if (body !== undefined) {
      options.headers["Content-Type"] = "application/json";
      options.body = JSON.stringify(body);
    }
    const response = await fetch(`/api/${path}`, options).catch(() => null);
    if (!response) throw new Error(text("lib.down"));
    if (!response.ok) throw new Error(refusalMessage(await readJson(response), response.status));
    notePlan(path, response);
    return response;
  }

  async function get(path) {
    return readJson(await request("GET", path));
  }

  async function post(path, body = {}) {
    return readJson(await request("POST", path, body));
  }

  /** The API path of a stage, or of one of its actions. */
  function stagePath(id, ...segments) {
    return ["speciales", encodeURIComponent(id), ...segments].join("/");
  }

  return { request, get, post, stagePath, reasoned, refusalMessage, followsPlan, watchPlans };
})();
