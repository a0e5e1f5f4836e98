import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('./ui', import.meta.url));
const outDir = fileURLToPath(new URL('./dist', import.meta.url));

// Origins that share links and the default sharing picture point at. Overridable at build time.
process.env.VITE_PUBLIC_WEB_ORIGIN ??= 'https://app.veltomusic.com';
process.env.VITE_PUBLIC_SITE_ORIGIN ??= 'https://veltomusic.com';

const serviceOrigin = process.env.VELTO_SERVICE_ORIGIN ?? 'http://127.0.0.1:8787';
// Where the browser build's security policy (the <meta> in index.html) lets the page connect and
// load pictures and media from: the service's origins (and their ws:/wss: forms for realtime). The default is the stand-in service on
// loopback, on any port; a release build names the public origins. The desktop host sends its own
// policy built from its configured origins instead.
process.env.VITE_SERVICE_ORIGINS ??= 'http://127.0.0.1:* http://localhost:*';
process.env.VITE_REALTIME_ORIGINS ??= 'ws://127.0.0.1:* ws://localhost:*';

// The dev server's hot reload needs an inline script: the policy holds for builds only.
const withoutPolicyInDev = {
  name: 'velto-dev-without-policy',
  apply: 'serve' as const,
  transformIndexHtml: (html: string) => html.replace(/\s*<meta http-equiv="Content-Security-Policy"[^>]*>/, ''),
};

export default defineConfig({
  root,
  envDir: fileURLToPath(new URL('.', import.meta.url)),
  publicDir: 'public',
  plugins: [react(), withoutPolicyInDev],
  build: {
    outDir,
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith('.css')) ? 'assets/index-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
  server: {
    host: '127.0.0.1',
    port: 5173,
    strictPort: true,
    proxy: {
      '/api': { target: serviceOrigin, ws: true, changeOrigin: false },
    },
  },
});
