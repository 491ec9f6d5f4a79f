import type { Bridge } from '../../bridge/bridge';

declare global {
  interface Window {
    __studio: { backend: Bridge } & Record<string, any>;
  }
}
export {};
