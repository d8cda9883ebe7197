// The DApp side shared by the WalletConnect test peers: a sign-client with its
// own core and in-memory storage, talking to the local relay of wc_relay.js.
'use strict';

process.env.DISABLE_GLOBAL_CORE = 'true'; // each DApp its own core and identity

const { SignClient } = require('@walletconnect/sign-client');

const DEVNET = 'solana:EtWTRABZaYq6iMfeYKouRu166VU2xqa1';
const PROJECT_ID = '0123456789abcdef0123456789abcdef';

class MemoryStorage {
  constructor() {
    this.map = new Map();
  }
  async getKeys() {
    return [...this.map.keys()];
  }
  async getEntries() {
    return [...this.map.entries()];
  }
  async getItem(key) {
    return this.map.get(key);
  }
  async setItem(key, value) {
    this.map.set(key, value);
  }
  async removeItem(key) {
    this.map.delete(key);
  }
}

// storagePrefix keeps several DApps of one process apart in their storage keys.
function newDapp({ relayUrl, name, description, storagePrefix }) {
  return SignClient.init({
    projectId: PROJECT_ID,
    relayUrl,
    logger: 'silent',
    storage: new MemoryStorage(),
    ...(storagePrefix === undefined ? {} : { customStoragePrefix: storagePrefix }),
    telemetryEnabled: false,
    metadata: { name, description, url: 'https://dapp.test', icons: [] },
  });
}

// The wallet's next delete request with its reason ({topic, code}): the SDK's
// own session_delete event leaves the reason out.
function nextDeleteRequest(dapp) {
  return new Promise((resolve) => {
    const onDelete = dapp.engine.onSessionDeleteRequest;
    dapp.engine.onSessionDeleteRequest = async (topic, payload) => {
      resolve({ topic, code: payload.params && payload.params.code });
      return onDelete(topic, payload);
    };
  });
}

// Asks solana_signMessage on the session: null when it is signed, else the
// wallet's error ({code, message}).
function signMessageError(dapp, topic, pubkey) {
  return dapp
    .request({ topic, chainId: DEVNET, request: { method: 'solana_signMessage', params: { message: '3yZe7d', pubkey } } })
    .then(
      () => null,
      (e) => e,
    );
}

module.exports = { DEVNET, PROJECT_ID, newDapp, nextDeleteRequest, signMessageError };
