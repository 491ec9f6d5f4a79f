// How every test, benchmark and the gallery start Debian's Chromium: headless, no network chatter.
export const CHROMIUM_PATH = process.env.VANSIG_CHROMIUM ?? '/usr/bin/chromium';

export const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];
