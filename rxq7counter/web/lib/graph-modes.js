// The graph widget's modes, in the order of its tabs and the editor's list.

export const GRAPH_MODES = [
  { key: 'slump', label: 'スランプグラフ' },
  { key: 'bonusGap', label: 'BIG＆REG間' },
  { key: 'bigGap', label: 'BIG間' },
  { key: 'dist', label: 'BIG＆REG分布' },
  { key: 'bigDist', label: 'BIG分布' },
  { key: 'regDist', label: 'REG分布' },
  { key: 'ctDist', label: 'CT分布' },
];

/** A mode's name on a tab or in a list: the CT distribution carries the machine's CT name. */
export function graphModeName(mode, ctName = 'CT') {
  if (mode === 'ctDist') return (ctName || 'CT') + '分布';
  const m = GRAPH_MODES.find((g) => g.key === mode);
  return m ? m.label : '';
}
