export { CrashBoundary } from './crash-boundary.tsx';
export { ErrorPage, type ErrorPageProps } from './error-page.tsx';
export { CrashReportSheet, ReportSheet, REPORT_MAX_LENGTH, type ReportSheetProps } from './report-sheet.tsx';
export { sendCommentReport, sendCrashReport, sendPostReport, sendSettingsReport, sendUserReport, crashTemplate, errorMessageOf, type SettingsReportKind } from './reports.ts';
