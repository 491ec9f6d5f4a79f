import type { DesignDoc } from '../model/types';
import type { Kit } from './kit';

export type DesignGroup = 'hello' | 'sell' | 'know' | 'scan' | 'photo';

export const GROUP_HEADINGS: Record<DesignGroup, string> = {
  hello: 'Say hello',
  sell: 'Prices and offers',
  know: 'Good to know',
  scan: 'Scan with a phone',
  photo: 'Your photos',
};

export interface StarterDesign {
  id: string;
  name: string;
  group: DesignGroup;
  /** Builds the document for the kit's size and theme (theme and template are set by the caller). */
  build(kit: Kit): DesignDoc;
}
