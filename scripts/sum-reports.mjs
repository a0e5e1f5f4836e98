// Totals the reports of Vitest (JSON), CTest (JUnit XML), the Windows tests under Wine (GoogleTest
// XML), the package checks (JUnit XML) and Playwright (JSON) into one line.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

const dir = process.argv[2];
let passed = 0;
let failed = 0;
let skipped = 0;
const missing = [];

const vitest = join(dir, 'vitest.json');
if (existsSync(vitest)) {
  const r = JSON.parse(readFileSync(vitest, 'utf8'));
  passed += r.numPassedTests;
  failed += r.numFailedTests;
  skipped += (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0);
  // A file that fails to load counts as a failure even though it ran no test.
  failed += (r.testResults ?? []).filter((f) => f.status === 'failed' && (f.assertionResults ?? []).length === 0).length;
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
      else if (/status="(fail|notrun)"|<failure/.test(c)) failed++;
      else if (/status="disabled"|<skipped/.test(c)) skipped++;
      else passed++;
    }
  } else missing.push('ctest');
}

// Counts a GoogleTest or JUnit XML report; returns the number of test cases.
function countJUnit(file) {
  const xml = readFileSync(file, 'utf8');
  const cases = xml.match(/<testcase\b[^>]*?(\/>|>[\s\S]*?<\/testcase>)/g) ?? [];
  for (const c of cases) {
    if (/<failure/.test(c)) failed++;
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
    if (existsSync(join(dir, report))) run += countJUnit(join(dir, report));
    else missing.push(name);
  }
  console.log(`\nWindows host tests under Wine: ${run} run`);
}

// The Debian package and the Windows installer (scripts/package-tests); a check whose tool is
// missing is in the report as skipped.
const packages = join(dir, 'packages.xml');
if (existsSync(packages)) console.log(`\nPackage checks: ${countJUnit(packages)} run`);
else missing.push('package checks');

const e2e = join(dir, 'e2e.json');
if (existsSync('service/src/main.ts')) {
  if (existsSync(e2e)) {
    const s = JSON.parse(readFileSync(e2e, 'utf8')).stats ?? {};
    passed += (s.expected ?? 0) + (s.flaky ?? 0);
    failed += s.unexpected ?? 0;
    skipped += s.skipped ?? 0;
    if ((s.expected ?? 0) + (s.unexpected ?? 0) + (s.flaky ?? 0) === 0 && (JSON.parse(readFileSync(e2e, 'utf8')).errors ?? []).length) failed++;
  } else missing.push('playwright');
}

if (missing.length) {
  console.log(`\nno report from: ${missing.join(', ')} (counted as one failure each)`);
  failed += missing.length;
}
console.log(`\n${passed} passed, ${failed} failed, ${skipped} skipped`);
process.exit(failed > 0 ? 1 : 0);
