// The same workload as the state benchmark's field sets, done with a CRDT peer
// for comparison: 10,000 tracks added by one replica, then `count` patches of
// two or three fields each, from three replicas in turn, each following the
// previous one.
//
//   node peers_field_sets.js make  <library> <modules folder> <count> <file>
//     produces the changes as the replicas send them and writes them to <file>
//     (not timed);
//   node peers_field_sets.js apply <library> <modules folder> <count> <file>
//     reads them back and times taking them all in as remote changes, in the
//     library's fastest documented way, into a fresh document, then reading
//     the tracks out; the result is checked field by field.
//
// Libraries: yjs (every update in one transaction), automerge (one
// applyChanges call), loro (one importBatch call).

'use strict';

const fs = require('fs');
const path = require('path');

const [mode, library, modules, countText, file] = process.argv.slice(2);
const count = Number(countText);
const entities = 10000;
const order = 'a1V.0000000000000000000000';

const gainOf = (i) => 0.5 + (i % 10) * 0.01;
const panOf = (i) => (i % 7) * 0.1 - 0.3;
const target = (i) => (i * 7919) % entities;

function load(name) {
  return require(path.join(modules, 'node_modules', name));
}

// Length-prefixed byte strings, one after another.
function writeAll(parts) {
  let total = 0;
  for (const p of parts) total += 4 + p.length;
  const out = Buffer.allocUnsafe(total);
  let at = 0;
  for (const p of parts) {
    out.writeUInt32LE(p.length, at);
    at += 4;
    out.set(p, at);
    at += p.length;
  }
  fs.writeFileSync(file, out);
}

function readAll() {
  const bytes = fs.readFileSync(file);
  const parts = [];
  for (let at = 0; at < bytes.length;) {
    const n = bytes.readUInt32LE(at);
    at += 4;
    parts.push(new Uint8Array(bytes.buffer, bytes.byteOffset + at, n));
    at += n;
  }
  return parts;
}

// The tracks as plain objects keyed by track name; throws on the first field
// that differs from what the workload leaves.
function check(tracks) {
  const last = new Array(entities).fill(-1);
  const lastOdd = new Array(entities).fill(-1);
  for (let i = 0; i < count; ++i) {
    last[target(i)] = i;
    if (i % 2) lastOdd[target(i)] = i;
  }
  if (Object.keys(tracks).length !== entities) throw new Error('wrong number of tracks');
  for (let n = 0; n < entities; ++n) {
    const t = tracks['t' + n];
    // Automerge reads scalar strings back as immutable string objects.
    if (!t || String(t.name) !== 'T' || String(t.order) !== order) throw new Error(`track t${n} is wrong`);
    const i = last[n];
    const gain = i < 0 ? undefined : gainOf(i);
    const pan = i < 0 ? undefined : panOf(i);
    const muted = lastOdd[n] < 0 ? undefined : lastOdd[n] % 4 === 1;
    if (t.gain !== gain || t.pan !== pan || t.muted !== muted) {
      throw new Error(`track t${n} holds the wrong fields`);
    }
  }
}

const peers = {
  yjs: {
    make() {
      const Y = load('yjs');
      const replicas = [1, 2, 3].map((client) => {
        const doc = new Y.Doc();
        doc.clientID = client;
        return doc;
      });
      const updates = [];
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
        for (let n = 0; n < entities; ++n) {
          const t = new Y.Map();
          t.set('name', 'T');
          t.set('order', order);
          tracks.set('t' + n, t);
        }
      });
      for (let i = 0; i < count; ++i) {
        const doc = replicas[i % 3];
        doc.transact(() => {
          const t = doc.getMap('tracks').get('t' + target(i));
          t.set('gain', gainOf(i));
          t.set('pan', panOf(i));
          if (i % 2) t.set('muted', i % 4 === 1);
        });
      }
      return updates;
    },
    apply(updates) {
      const Y = load('yjs');
      const fresh = new Y.Doc();
      fresh.transact(() => {
        for (const u of updates) Y.applyUpdate(fresh, u);
      });
      return fresh.getMap('tracks').toJSON();
    },
  },

  automerge: {
    // Written through the documents' backends: the changes are the same as
    // through change(), without rebuilding the JavaScript view after each.
    make() {
      const A = load('@automerge/automerge');
      const actors = ['aaaaaaaaaaaaaaaa', 'bbbbbbbbbbbbbbbb', 'cccccccccccccccc'];
      const docs = actors.map((actor) => A.getBackend(A.init({ actor })));
      const changes = [];
      // Each replica takes in what the others sent before writing its own.
      const seen = [0, 0, 0];
      let tracks = null;
      const write = (r, fn) => {
        const missing = changes.slice(seen[r]);
        if (missing.length) docs[r].applyChanges(missing);
        fn(docs[r]);
        docs[r].commit();
        changes.push(docs[r].getLastLocalChange());
        seen[r] = changes.length;
      };
      write(0, (d) => {
        tracks = d.putObject('_root', 'tracks', {});
        for (let n = 0; n < entities; ++n) {
          const t = d.putObject(tracks, 't' + n, {});
          d.put(t, 'name', 'T', 'str');
          d.put(t, 'order', order, 'str');
        }
      });
      for (let i = 0; i < count; ++i) {
        write(i % 3, (d) => {
          const t = d.getWithType(tracks, 't' + target(i))[1];
          d.put(t, 'gain', gainOf(i), 'f64');
          d.put(t, 'pan', panOf(i), 'f64');
          if (i % 2) d.put(t, 'muted', i % 4 === 1, 'boolean');
        });
      }
      return changes;
    },
    apply(changes) {
      const A = load('@automerge/automerge');
      const [fresh] = A.applyChanges(A.init(), changes);
      return A.toJS(fresh).tracks;
    },
  },

  loro: {
    // One document writes every change, taking on the writing replica's
    // peer id before each: each change follows the previous one, as when
    // three replicas take turns, without three documents importing each.
    make() {
      const { LoroDoc, LoroMap } = load('loro-crdt');
      const doc = new LoroDoc();
      const updates = [];
      doc.subscribeLocalUpdates((bytes) => updates.push(bytes));
      const write = (r, fn) => {
        doc.setPeerId(r + 1);
        fn(doc);
        doc.commit();
      };
      write(0, (doc) => {
        const tracks = doc.getMap('tracks');
        for (let n = 0; n < entities; ++n) {
          const t = tracks.setContainer('t' + n, new LoroMap());
          t.set('name', 'T');
          t.set('order', order);
        }
      });
      for (let i = 0; i < count; ++i) {
        write(i % 3, (doc) => {
          const t = doc.getMap('tracks').get('t' + target(i));
          t.set('gain', gainOf(i));
          t.set('pan', panOf(i));
          if (i % 2) t.set('muted', i % 4 === 1);
        });
      }
      if (updates.length !== count + 1) throw new Error('Loro did not report every change');
      return updates;
    },
    apply(updates) {
      const { LoroDoc } = load('loro-crdt');
      const fresh = new LoroDoc();
      fresh.importBatch(updates);
      return fresh.getMap('tracks').toJSON();
    },
  },
};

const peer = peers[library];
if (!peer || !['make', 'apply'].includes(mode) || !(count > 0) || !file) {
  console.error('usage: node peers_field_sets.js make|apply yjs|automerge|loro <modules folder> <count> <file>');
  process.exit(2);
}

if (mode === 'make') {
  writeAll(peer.make());
} else {
  const changes = readAll();
  const start = process.hrtime.bigint();
  const tracks = peer.apply(changes);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  try {
    check(tracks);
  } catch (e) {
    console.error(`${library}: the received document is wrong: ${e.message}.`);
    process.exit(1);
  }
  console.log(JSON.stringify({
    library,
    events: count,
    seconds: Number(seconds.toFixed(3)),
    events_per_second: Math.round(count / seconds),
  }));
}
