// Holds the UI's import directions (the table in the README's layout section):
//
//   ui/app      may import core and every feature, a feature only through its index.ts
//   ui/core     imports only ui/core
//   ui/player   imports only ui/core (whoever holds a record builds the playable item)
//   features    import ui/core, and another feature only through its index.ts
//   nobody      imports ui/app
//
// Tests may also reach another feature's test-support module. The rule resolves each relative
// specifier against the importing file, so the folder depth of the importer does not matter.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../ui');
const FEATURES = new Set(['accounts', 'player', 'feed', 'catalog', 'messaging', 'profiles']);
const TEST_FILE = /\.test\.tsx?$/;
const TEST_SUPPORT = /^test-support\.tsx?$/;

/** The top folder under ui/ and the rest of the path, or null outside ui/. */
function placeOf(file) {
  const relative = path.relative(UI_ROOT, file);
  if (relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const [area, ...rest] = relative.split(path.sep);
  return { area: rest.length > 0 ? area : '', rest: rest.join('/') };
}

/** Why an import from `from` (a file) of `to` (a resolved path) breaks the directions; null when it is fine. */
export function directionFault(from, to) {
  const source = placeOf(from);
  const target = placeOf(to);
  if (!source || !target || source.area === '' || source.area === target.area) return null;
  if (target.area === 'app') return 'nothing imports ui/app: it is the composition root';
  if (source.area === 'core') return 'ui/core knows no feature: take the piece as a prop or slot from ui/app';
  if (target.area === 'core' || !FEATURES.has(target.area)) return null;
  if (source.area === 'player') return 'the player imports no other feature: let the caller turn its records into playable items';
  if (target.rest === 'index.ts') return null;
  if (TEST_FILE.test(from) && TEST_SUPPORT.test(target.rest)) return null;
  return `import ui/${target.area} only through its index.ts`;
}

function check(context, node) {
  const specifier = node.source?.value;
  if (typeof specifier !== 'string' || !specifier.startsWith('.')) return;
  const file = context.filename ?? context.getFilename();
  const fault = directionFault(path.resolve(file), path.resolve(path.dirname(file), specifier));
  if (fault) context.report({ node: node.source, message: `"${specifier}": ${fault}.` });
}

export const importDirections = {
  meta: {
    type: 'problem',
    docs: { description: 'Keeps the imports between ui/app, ui/core and the feature folders one way.' },
    schema: [],
  },
  create(context) {
    const visit = (node) => check(context, node);
    return { ImportDeclaration: visit, ExportNamedDeclaration: visit, ExportAllDeclaration: visit, ImportExpression: visit };
  },
};

export default { rules: { 'import-directions': importDirections } };
