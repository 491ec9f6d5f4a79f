// The kinds of business a show is for: they pick the four slides of a new show and the designs offered.

export interface Trade {
  id: string;
  name: string;
  starters: readonly string[];
  /** Design ids in gallery order; null offers the whole catalogue. */
  offered: readonly string[] | null;
}

export const TRADES: readonly Trade[] = [
  {
    id: 'food',
    name: 'Restaurant, café or bar',
    starters: ['menu', 'special', 'hours', 'wifi'],
    offered: ['menu', 'special', 'offer', 'hours', 'wifi', 'scan', 'review', 'event', 'closed', 'hiring', 'photo', 'social', 'thanks', 'quote', 'soon'],
  },
  {
    id: 'shop',
    name: 'Shop, salon or service',
    starters: ['offer', 'newin', 'hours', 'review'],
    offered: ['offer', 'sale', 'newin', 'price', 'hours', 'closed', 'soon', 'scan', 'review', 'social', 'photo', 'split', 'thanks', 'hiring', 'team'],
  },
  {
    id: 'office',
    name: 'Office, lobby, clinic or hotel',
    starters: ['welcome', 'directory', 'wifi', 'notice'],
    offered: ['welcome', 'directory', 'schedule', 'wifi', 'notice', 'safety', 'team', 'event', 'birthday', 'hiring', 'steps', 'words', 'split'],
  },
  {
    id: 'community',
    name: 'School, church, club or gym',
    starters: ['welcome', 'event', 'schedule', 'notice'],
    offered: ['welcome', 'event', 'schedule', 'notice', 'birthday', 'safety', 'scan', 'social', 'words', 'quote', 'steps', 'photo', 'thanks'],
  },
  { id: 'other', name: 'Something else', starters: ['welcome', 'offer', 'hours', 'scan'], offered: null },
];

/** The trade with this id; `other` for an unknown id. */
export function trade(id: string | null | undefined): Trade {
  return TRADES.find((t) => t.id === id) ?? TRADES[TRADES.length - 1];
}
