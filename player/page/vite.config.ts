import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';

// The player program embeds dist/ and serves it from memory; a browser can open it from any folder.
export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    rollupOptions: { output: { entryFileNames: 'assets/[name]-[hash].js', assetFileNames: 'assets/[name]-[hash][extname]' } },
  },
  server: { fs: { allow: ['../..'] } },
});
