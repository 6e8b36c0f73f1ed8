// Prints, as JSON, signatures in the minisign "SL" form, good and altered, each with another implementation's verdict.
import { createHash, randomBytes } from "node:crypto";
import { slh_dsa_sha2_128s as scheme } from "@noble/post-quantum/slh-dsa.js";

const context = Buffer.from("minisign");
const keyId = randomBytes(8);
const { publicKey, secretKey } = scheme.keygen();

const line = (bytes) => Buffer.concat([Buffer.from("SL"), keyId, bytes]).toString("base64");
const signed = (message, comment) =>
  Buffer.concat([createHash("sha256").update(message).digest(), Buffer.from(comment)]);

function vector(message, comment, bytes) {
  const valid = scheme.verify(bytes, signed(message, comment), publicKey, { context });
  return { message, signature: `untrusted comment: -\n${line(bytes)}\ntrusted comment: ${comment}\n`, valid };
}

const good = scheme.sign(signed("manifest", "comment"), secretKey, { context });
const vectors = [
  vector("manifest", "comment", good),
  vector("other", "comment", good),
  vector("manifest", "other", good),
];
for (let at = 0; at < good.length; at += 157) {
  vectors.push(vector("manifest", "comment", good.with(at, good[at] ^ 1)));
}
console.log(JSON.stringify({ key: line(publicKey), vectors }));
