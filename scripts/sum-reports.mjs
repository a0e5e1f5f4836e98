// Totals the reports of Vitest (JSON), CTest (JUnit XML), the Windows tests under Wine (GoogleTest
// XML), the package checks (JUnit XML) and Playwright (JSON) into one line.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
const missing = [];
// The name and first line of each failure, printed just above the totals so that a log's last
// lines say what failed.
const failures = [];
const ANSI_COLOUR = new RegExp(`${String.fromCharCode(27)}\\[[0-9;]*m`, 'g');
const firstLine = (text) =>
  String(text ?? '').replace(ANSI_COLOUR, '').split('\n').map((l) => l.trim()).filter(Boolean).slice(0, 2).join(' ⏎ ').slice(0, 300);
const unescapeXml = (s) => s.replace(/&#x([0-9a-f]+);/gi, (_, h) => String.fromCodePoint(parseInt(h, 16))).replace(/&#(\d+);/g, (_, d) => String.fromCodePoint(Number(d))).replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, '&');
const xmlName = (c) => {
  const name = c.match(/\bname="([^"]*)"/)?.[1] ?? '';
  const cls = c.match(/\bclassname="([^"]*)"/)?.[1];
  return unescapeXml(cls && cls !== name ? `${cls}.${name}` : name);
};
// A failure's message; CTest keeps none, so the first line of its output that tells of a failure.
const xmlMessage = (c) => {
  const given = c.match(/<failure\b[^>]*?message="([^"]*)"/)?.[1] ?? c.match(/<failure\b[^>]*>([\s\S]*?)<\/failure>/)?.[1];
  if (given) return unescapeXml(given);
  const out = unescapeXml(c.match(/<system-out>([\s\S]*?)<\/system-out>/)?.[1] ?? '');
  const lines = out.split('\n');
  const at = lines.findIndex((l) => /Failure|error|Expected|timed? ?out/i.test(l));
  return at >= 0 ? lines.slice(at, at + 3).map((l) => l.trim()).join(' ') : '';
};

// The lint step leaves a mark when it fails; it runs no test cases, so it counts as one failure.
if (existsSync(join(dir, 'lint-failed'))) {
  failed++;
  failures.push(['lint', 'make lint', 'see the "==> lint" step above']);
}

const vitest = join(dir, 'vitest.json');
if (existsSync(vitest)) {
  const r = JSON.parse(readFileSync(vitest, 'utf8'));
  passed += r.numPassedTests;
  failed += r.numFailedTests;
  skipped += (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0);
  // A file that fails to load counts as a failure even though it ran no test.
  failed += (r.testResults ?? []).filter((f) => f.status === 'failed' && (f.assertionResults ?? []).length === 0).length;
  for (const f of r.testResults ?? []) {
    const file = String(f.name ?? '').replace(process.cwd() + '/', '');
    if (f.status === 'failed' && (f.assertionResults ?? []).length === 0) failures.push(['vitest', file, firstLine(f.message)]);
    for (const a of f.assertionResults ?? []) {
      if (a.status === 'failed') failures.push(['vitest', `${file} › ${a.fullName}`, firstLine(a.failureMessages?.[0])]);
    }
  }
} else missing.push('vitest');

const ctest = join(dir, 'ctest.xml');
if (existsSync('build/CTestTestfile.cmake')) {
  if (existsSync(ctest)) {
    const xml = readFileSync(ctest, 'utf8');
    const cases = xml.match(/<testcase\b[^>]*?(\/>|>[\s\S]*?<\/testcase>)/g) ?? [];
    for (const c of cases) {
      // CTest marks both a test that skipped itself (its output matched the skip expression) and
      // one whose program could not be run "notrun": the first is a skip, the second a failure.
      if (/SKIP_REGULAR_EXPRESSION_MATCHED/.test(c)) skipped++;
      else if (/status="(fail|notrun)"|<failure/.test(c)) {
        failed++;
        failures.push(['ctest', xmlName(c), firstLine(xmlMessage(c))]);
      }
      else if (/status="disabled"|<skipped/.test(c)) skipped++;
      else passed++;
    }
  } else missing.push('ctest');
}

// Counts a GoogleTest or JUnit XML report; returns the number of test cases.
function countJUnit(file, runner) {
  const xml = readFileSync(file, 'utf8');
  const cases = xml.match(/<testcase\b[^>]*?(\/>|>[\s\S]*?<\/testcase>)/g) ?? [];
  for (const c of cases) {
    if (/<failure/.test(c)) {
      failed++;
      failures.push([runner, xmlName(c), firstLine(xmlMessage(c))]);
    }
    else if (/result="skipped"|<skipped/.test(c)) skipped++;
    else passed++;
  }
  return cases.length;
}

// The Windows tests run when the MinGW-w64 toolchain is present; without Wine they are skipped
// as a whole, loudly.
// One GoogleTest report per Windows program: the code without a window, and the WebView2 shell
// against its test double. A program that left no report counts as a failure.
const wineReports = { 'wine-gtest.xml': 'windows tests (wine)', 'wine-shell-gtest.xml': 'windows shell tests (wine)' };
if (existsSync(join(dir, 'wine-skipped'))) {
  console.log('\nWindows host tests: SKIPPED (wine64 missing)');
  skipped++;
} else if (existsSync('build-win/CMakeCache.txt') || Object.keys(wineReports).some((f) => existsSync(join(dir, f)))) {
  let run = 0;
  for (const [report, name] of Object.entries(wineReports)) {
    if (existsSync(join(dir, report))) run += countJUnit(join(dir, report), name);
    else missing.push(name);
  }
  console.log(`\nWindows host tests under Wine: ${run} run`);
}

// The Debian package and the Windows installer (scripts/package-tests); a check whose tool is
// missing is in the report as skipped.
const packages = join(dir, 'packages.xml');
if (existsSync(packages)) console.log(`\nPackage checks: ${countJUnit(packages, 'package checks')} run`);
else missing.push('package checks');

const e2e = join(dir, 'e2e.json');
if (existsSync('service/src/main.ts')) {
  if (existsSync(e2e)) {
    const report = JSON.parse(readFileSync(e2e, 'utf8'));
    const s = report.stats ?? {};
    const walk = (suite, path) => {
      for (const spec of suite.specs ?? []) {
        for (const t of spec.tests ?? []) {
          if (t.status !== 'unexpected') continue;
          const error = (t.results ?? []).map((x) => x.error?.message).find(Boolean);
          failures.push(['playwright', `[${t.projectName}] ${[...path, spec.title].join(' › ')} (${spec.file}:${spec.line})`, firstLine(error)]);
        }
      }
      for (const child of suite.suites ?? []) walk(child, [...path, child.title]);
    };
    for (const suite of report.suites ?? []) walk(suite, []);
    passed += (s.expected ?? 0) + (s.flaky ?? 0);
    failed += s.unexpected ?? 0;
    skipped += s.skipped ?? 0;
    if ((s.expected ?? 0) + (s.unexpected ?? 0) + (s.flaky ?? 0) === 0 && (report.errors ?? []).length) failed++;
  } else missing.push('playwright');
}

if (failures.length) {
  console.log(`\nfailed (${failures.length}):`);
  for (const [runner, name, message] of failures.slice(0, 30)) {
    console.log(`  ${runner}: ${name}`);
    if (message) console.log(`      ${message}`);
  }
  if (failures.length > 30) console.log(`  … and ${failures.length - 30} more`);
}
if (missing.length) {
  console.log(`\nno report from: ${missing.join(', ')} (counted as one failure each)`);
  failed += missing.length;
}
console.log(`\n${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
