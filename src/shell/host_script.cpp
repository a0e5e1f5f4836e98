#include "shell/host_script.hpp"

#include <nlohmann/json.hpp>

#include "channel/command_channel.hpp"

namespace velto::shell {
namespace {

// Calls travel as same-origin POSTs to a reserved path of the asset origin: a 4-byte length,
// the JSON arguments, then the bytes of the one binary argument (a request body) untouched.
// Answers are JSON, raw bytes (application/octet-stream) for body chunks, or a frame like the
// calls' for JSON with bytes; a failed call has an error status and {"error": text}.
constexpr const char* kScript = R"JS((() => {
  'use strict';
  const origins = Object.freeze(__ORIGINS__);
  const ipcBase = location.origin + __IPC_PREFIX__;
  const nativeFetch = globalThis.fetch.bind(globalThis);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  const documentToken = (globalThis.crypto && typeof crypto.randomUUID === 'function')
    ? crypto.randomUUID()
    : Date.now().toString(36) + '-' + Math.random().toString(36).slice(2);
  const asBytes = (v) => {
    if (v instanceof Uint8Array) return v;
    if (v instanceof ArrayBuffer) return new Uint8Array(v);
    if (ArrayBuffer.isView(v)) return new Uint8Array(v.buffer, v.byteOffset, v.byteLength);
    return null;
  };
  async function invoke(op, args) {
    let json = args === undefined ? null : args;
    let bytes = null;
    if (json !== null && typeof json === 'object' && !Array.isArray(json)) {
      for (const key of Object.keys(json)) {
        const b = asBytes(json[key]);
        if (b === null) continue;
        if (bytes !== null) throw new Error('only one binary argument per call');
        bytes = b;
        json = { ...json, [key]: { $bytes: b.byteLength } };
      }
    }
    const text = encoder.encode(JSON.stringify(json));
    const frame = new Uint8Array(4 + text.byteLength + (bytes ? bytes.byteLength : 0));
    new DataView(frame.buffer).setUint32(0, text.byteLength, true);
    frame.set(text, 4);
    if (bytes) frame.set(bytes, 4 + text.byteLength);
    let res;
    try {
      res = await nativeFetch(ipcBase + encodeURIComponent(String(op)), {
        method: 'POST',
        body: frame.buffer,
        headers: { [__DOCUMENT_HEADER__]: documentToken },
        cache: 'no-store',
      });
    } catch (e) {
      throw new Error('host call failed: ' + (e && e.message ? e.message : String(e)));
    }
    if (!res.ok) {
      let message = null;
      try { message = (await res.json()).error; } catch (e) { /* not JSON */ }
      throw new Error(typeof message === 'string' ? message : 'host call failed (' + res.status + ')');
    }
    const type = res.headers.get('content-type') || '';
    if (type.startsWith('application/octet-stream')) return new Uint8Array(await res.arrayBuffer());
    if (type.startsWith(__FRAME_TYPE__)) {
      const all = new Uint8Array(await res.arrayBuffer());
      const size = new DataView(all.buffer).getUint32(0, true);
      const value = JSON.parse(decoder.decode(all.subarray(4, 4 + size)));
      for (const key of Object.keys(value)) {
        const v = value[key];
        if (v !== null && typeof v === 'object' && typeof v.$bytes === 'number') value[key] = all.subarray(4 + size);
      }
      return value;
    }
    return res.json();
  }
  const host = Object.freeze({ origins, invoke });
  Object.defineProperty(globalThis, '__VELTO_HOSTED__', { value: true, enumerable: false, configurable: false, writable: false });
  Object.defineProperty(globalThis, '__VELTO_HOST__', { value: host, enumerable: false, configurable: false, writable: false });
})();
)JS";

void replace(std::string& text, const std::string& key, const std::string& value) {
  auto at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
}

}  // namespace

std::string host_script(const config::Origins& origins) {
  nlohmann::json o = {{"api", origins.api.serialize()},
                      {"storage", origins.storage.serialize()},
                      {"streaming", origins.streaming.serialize()}};
  std::string script = kScript;
  replace(script, "__ORIGINS__", o.dump());
  replace(script, "__IPC_PREFIX__", nlohmann::json(std::string(channel::kIpcPathPrefix)).dump());
  replace(script, "__FRAME_TYPE__", nlohmann::json(std::string(channel::kFrameContentType)).dump());
  replace(script, "__DOCUMENT_HEADER__",
          nlohmann::json(std::string(channel::kDocumentHeader)).dump());
  return script;
}

}  // namespace velto::shell
