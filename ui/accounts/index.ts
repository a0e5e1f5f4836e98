export { LandingPage } from './landing-page.tsx';
export { LoginPage } from './login-page.tsx';
export { SignupPage } from './signup-page.tsx';
export { VerifyEmailPage } from './verify-email-page.tsx';
export { ForgotPasswordPage } from './forgot-password-page.tsx';
export { SettingsPage } from './settings-page.tsx';
