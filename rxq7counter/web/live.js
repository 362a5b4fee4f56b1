// The address /live.js predates the lib/ folder; pages loaded from older copies still import it.
export * from './lib/live.js';
