// A file on two lines of a list: its name whole and in bold, then the folder it sits in,
// whose middle gives way when the line is narrow. A long name never pushes the folder out,
// nor shows twice.
import { splitPath } from "../lib/pathCut";
import { PathText } from "./PathText";

export function FileLines({ path }: { path: string }) {
  const { head, tail } = splitPath(path);
  const folder = head.replace(/\/+$/, "") || "/";
  return (
    <>
      <strong className="file-name" title={path}>
        {tail}
      </strong>
      {head && <PathText path={folder} className="file-folder small" />}
    </>
  );
}
