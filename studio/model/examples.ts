// The example addresses that ready-made slides and new code elements carry. The show checks look
// for them, so every maker and the checks read them from here.

/** A reserved example domain: it can never lead a customer to somebody's real site. */
export const EXAMPLE_DOMAIN = 'example.com';
export const EXAMPLE_WEB_ADDRESS = `https://${EXAMPLE_DOMAIN}`;
export const EXAMPLE_EMAIL = `hello@${EXAMPLE_DOMAIN}`;
/** Network "Guest", password "harbour1988". */
export const EXAMPLE_WIFI = 'WIFI:T:WPA;S:Guest;P:harbour1988;;';

/** The example web address with an optional path such as "/menu". */
export function exampleAddress(path = ''): string {
  return EXAMPLE_WEB_ADDRESS + path;
}
