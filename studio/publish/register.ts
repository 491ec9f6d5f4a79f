// The publish dialog joins the shell here.
export function registerPublish(): void {}
