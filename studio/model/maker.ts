// The maker's web pages and mail address, in one place for every wording and link that names them.
const SITE = 'https://vantorsignage.com';

export const MAKER_LINKS = {
  help: `${SITE}/studio/help`,
  download: `${SITE}/download`,
  screens: `${SITE}/screens`,
  player: `${SITE}/player`,
  mail: 'mailto:hello@vantorsignage.com?subject=' + encodeURIComponent('Vantor Redavez Studio'),
} as const;
