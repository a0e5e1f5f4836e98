export { CrashBoundary } from './crash-boundary.tsx';
export { ErrorPage, ProblemPage, type ErrorPageProps, type ProblemPageProps } from './error-page.tsx';
export { CrashReportSheet, ReportSheet, REPORT_MAX_LENGTH, type ReportSheetProps } from './report-sheet.tsx';
export { sendCommentReport, sendCrashReport, sendPostReport, sendSettingsReport, sendUserReport, crashTemplate, errorMessageOf, type SettingsReportKind } from './reports.ts';
