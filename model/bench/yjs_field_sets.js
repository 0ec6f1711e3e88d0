// The same workload as the state benchmark's field sets, done with Yjs for
// comparison: 10,000 tracks added by one replica, then `count` patches of two
// or three fields each, from three replicas in turn, each following the
// previous one. The updates are produced first (not timed); the timed part
// applies them as remote updates to a fresh document and reads the result.
//
// Usage: node yjs_field_sets.js <folder holding node_modules/yjs> [count]

'use strict';

const path = require('path');
const Y = require(path.join(process.argv[2], 'node_modules', 'yjs'));
const count = Number(process.argv[3] || 1000000);
const entities = 10000;

const replicas = [1, 2, 3].map((client) => {
  const doc = new Y.Doc();
  doc.clientID = client;
  return doc;
});
const updates = [];
let origin = null;
for (const doc of replicas) {
  doc.on('update', (update, from) => {
    if (from === 'remote') return;
    updates.push(update);
    for (const other of replicas) {
      if (other !== doc) Y.applyUpdate(other, update, 'remote');
    }
  });
}

replicas[0].transact(() => {
  const tracks = replicas[0].getMap('tracks');
  for (let i = 0; i < entities; ++i) {
    const t = new Y.Map();
    t.set('name', 'T');
    t.set('order', 'a1V.0000000000000000000000');
    tracks.set('t' + i, t);
  }
});
for (let i = 0; i < count; ++i) {
  const doc = replicas[i % 3];
  const target = (i * 7919) % entities;
  doc.transact(() => {
    const t = doc.getMap('tracks').get('t' + target);
    t.set('gain', 0.5 + (i % 10) * 0.01);
    t.set('pan', (i % 7) * 0.1 - 0.3);
    if (i % 2) t.set('muted', i % 4 === 1);
  });
}

const start = process.hrtime.bigint();
const fresh = new Y.Doc();
for (const u of updates) Y.applyUpdate(fresh, u);
const project = fresh.getMap('tracks').toJSON();
const seconds = Number(process.hrtime.bigint() - start) / 1e9;

if (Object.keys(project).length !== entities) {
  console.error('yjs: the received document has the wrong number of tracks.');
  process.exit(1);
}
console.log(JSON.stringify({
  library: 'yjs',
  events: count,
  seconds: Number(seconds.toFixed(3)),
  events_per_second: Math.round(count / seconds),
}));
