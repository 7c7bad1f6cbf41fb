/// <reference types="vitest/config" />
import { defineConfig } from "vite";

// The desktop host embeds dist/ as a fixed table of seven files, so the build keeps
// stable names: one entry script, one stylesheet and the three lazily loaded host
// modules (event, window, notification). No hashed chunks, no inline scripts.
export default defineConfig({
  esbuild: { jsx: "automatic" },
  server: { port: 1420, strictPort: true },
  preview: { port: 4173, strictPort: false },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    modulePreload: false,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    rollupOptions: {
      // Icon modules carry a "use client" line that means nothing in a plain bundle.
      onwarn(warning, warn) {
        if (warning.code !== "MODULE_LEVEL_DIRECTIVE") warn(warning);
      },
      output: {
        entryFileNames: "assets/index.js",
        chunkFileNames: "assets/[name].js",
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith(".css")) ? "assets/index.css" : "assets/[name][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test-setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // A check waits on what the page does, never on how fast the machine is: these limits
    // only end a check that hangs, far past what any check takes on a machine loaded many
    // times over (one that renders whole screens under jsdom there takes tens of seconds).
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
