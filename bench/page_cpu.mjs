// The CPU the browser's processes use, from /proc.
import fs from 'node:fs';

// CPU seconds used so far by `pid` and all its descendants.
export function cpuSeconds(pid) {
  let total = 0;
  const ticks = 100;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    let ancestor = Number(entry);
    let parent = Number(fields[1]);
    while (ancestor !== pid && parent > 1) {
      ancestor = parent;
      try {
        const up = fs.readFileSync(`/proc/${parent}/stat`, 'utf8');
        parent = Number(up.slice(up.lastIndexOf(')') + 2).split(' ')[1]);
      } catch {
        break;
      }
    }
    if (ancestor === pid) total += (Number(fields[11]) + Number(fields[12])) / ticks;
  }
  return total;
}

