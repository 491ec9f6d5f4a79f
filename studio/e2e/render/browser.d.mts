import type { Page } from 'playwright-core';

export const CHROMIUM_ARGS: string[];
export function openRenderPage(): Promise<{ page: Page; errors: string[]; close(): Promise<void> }>;
