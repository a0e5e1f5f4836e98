export { CrashBoundary } from './crash-boundary.tsx';
export { ErrorPage, type ErrorPageProps } from './error-page.tsx';
export { ReportSheet, REPORT_MAX_LENGTH } from './report-sheet.tsx';
export { sendCommentReport, sendCrashReport, sendPostReport, sendSettingsReport, crashTemplate, errorMessageOf, type SettingsReportKind } from './reports.ts';
