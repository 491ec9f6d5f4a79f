import type { Page } from 'playwright-core';

export function openRenderPage(): Promise<{ page: Page; errors: string[]; close(): Promise<void> }>;
