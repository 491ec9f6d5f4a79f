import { defineConfig } from 'vite';
import preact from '@preact/preset-vite';
import { versionDefine } from './build_version.ts';

// The host embeds dist/ and serves it from memory; keep the layout flat and predictable.
export default defineConfig({
  plugins: [preact()],
  define: versionDefine,
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'chunks/[name]-[hash].js',
        // pdf.js asks for its wasm decoders by their own names, in one folder.
        assetFileNames: (asset) =>
          asset.names.some((n) => n.endsWith('.wasm')) ? 'pdfjs/[name][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
