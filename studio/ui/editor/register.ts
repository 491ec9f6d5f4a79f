// The editor's page and its dialogs (add a slide, watch the show) join the shell here.
export function registerEditor(): void {}
