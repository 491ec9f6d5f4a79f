// Files dragged onto the page, as the browser reports them: their contents, never their paths.
// Used where the page itself sees the drop (an ordinary browser, the program's browser window).

export interface PageDropEvent {
  type: 'over' | 'leave' | 'drop';
  files?: File[];
}

function carriesFiles(e: DragEvent): boolean {
  return !!e.dataTransfer && Array.from(e.dataTransfer.types).includes('Files');
}

export function listenForPageDrops(handler: (event: PageDropEvent) => void, scope: Window = window): () => void {
  let depth = 0; // enter/leave pairs nest over child elements; only the outermost leave counts
  const over = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    handler({ type: 'over' });
  };
  const enter = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    depth++;
    over(e);
  };
  const leave = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    depth = Math.max(0, depth - 1);
    if (depth === 0) handler({ type: 'leave' });
  };
  const drop = (e: DragEvent) => {
    if (!carriesFiles(e)) return;
    e.preventDefault();
    depth = 0;
    handler({ type: 'drop', files: Array.from(e.dataTransfer?.files ?? []) });
  };
  scope.addEventListener('dragenter', enter);
  scope.addEventListener('dragover', over);
  scope.addEventListener('dragleave', leave);
  scope.addEventListener('drop', drop);
  return () => {
    scope.removeEventListener('dragenter', enter);
    scope.removeEventListener('dragover', over);
    scope.removeEventListener('dragleave', leave);
    scope.removeEventListener('drop', drop);
  };
}
