// The one style sheet of every page: a dark, monospaced Catppuccin Mocha look.
#include "web/pages_shell.hpp"

namespace vorn_web::pages {

// Returns a view of a raw string literal, which has static storage, so the view stays valid for
// the whole program; page and refusal_document copy it between style tags. The :root custom
// properties form the palette that every rule here, and the inline styles in page scripts, read
// through var(--ctp-...).
std::string_view style_sheet() {
  // A later rule overrides an earlier one of equal specificity. Where a selector such as
  // .btn:disabled or .wallet-balance appears twice, the later declarations take over the
  // properties both set. The two media queries come after the base rules for that reason. Below
  // 768px the sidebar becomes a wrapping top row and the connection status is hidden; below 480px
  // a request row stacks with its status first. The literal ends at the )css" delimiter, so the
  // sheet's text must never contain that sequence.
  return R"css(:root {
  --ctp-base: #1e1e2e; --ctp-mantle: #181825; --ctp-crust: #11111b;
  --ctp-surface0: #313244; --ctp-surface1: #45475a; --ctp-surface2: #585b70;
  --ctp-overlay0: #6c7086; --ctp-overlay1: #7f849c;
  --ctp-text: #cdd6f4; --ctp-subtext0: #a6adc8; --ctp-subtext1: #bac2de;
  --ctp-blue: #89b4fa; --ctp-green: #a6e3a1; --ctp-yellow: #f9e2af; --ctp-red: #f38ba8;
  --ctp-mauve: #cba6f7; --ctp-teal: #94e2d5; --ctp-peach: #fab387; --ctp-sky: #89dceb;
  --ctp-lavender: #b4befe; --ctp-flamingo: #f2cdcd;
}
* { margin: 0; padding: 0; box-sizing: border-box; }
/* Secondary text is subtext0, not overlay0: overlay0 on these backgrounds is
   below the contrast that small text needs to stay readable. */
body { display: flex; min-height: 100vh; background: var(--ctp-base); color: var(--ctp-text);
  font-family: "JetBrains Mono", "Fira Code", "Cascadia Code", monospace; font-size: 14px; line-height: 1.5; }
input, select, textarea, button { font: inherit; color: inherit; }
a { color: var(--ctp-blue); text-decoration: none; }
.sidebar { width: 200px; min-width: 200px; background: var(--ctp-mantle); padding: 0.75rem;
  border-right: 1px solid var(--ctp-surface0); display: flex; flex-direction: column; gap: 2px;
  height: 100vh; position: sticky; top: 0; }
.logo { font-size: 1.25rem; font-weight: bold; color: var(--ctp-blue); letter-spacing: 2px;
  padding-bottom: 0.5rem; margin-bottom: 0.5rem; border-bottom: 1px solid var(--ctp-surface0); }
.nav-item { display: block; font-size: 0.8125rem; color: var(--ctp-subtext0); border-radius: 4px; padding: 0.375rem 0.5rem; }
.nav-item:hover { background: var(--ctp-surface0); color: var(--ctp-text); }
.nav-item.active { background: var(--ctp-surface0); color: var(--ctp-blue); font-weight: bold; }
.conn-status { margin-top: auto; font-size: 0.625rem; color: var(--ctp-subtext0); padding-top: 0.5rem;
  border-top: 1px solid var(--ctp-surface0); }
.conn-dot { display: inline-block; width: 6px; height: 6px; border-radius: 50%; margin-right: 4px; background: var(--ctp-overlay0); }
.conn-dot.ok { background: var(--ctp-green); }
.conn-dot.err { background: var(--ctp-red); }
.content { flex: 1; min-width: 0; padding: 1.5rem 2rem; overflow-y: auto; }
h1 { font-size: 1.25rem; color: var(--ctp-text); font-weight: 600; margin-bottom: 1rem; }
h2 { font-size: 0.875rem; color: var(--ctp-mauve); text-transform: uppercase; letter-spacing: 1px; font-weight: 600; margin-bottom: 0.75rem; }
.grid { display: grid; grid-template-columns: repeat(auto-fill, minmax(340px, 1fr)); gap: 1rem; }
.grid-2col { grid-template-columns: 1fr 1fr; }
.card { background: var(--ctp-mantle); border: 1px solid var(--ctp-surface0); border-radius: 6px; padding: 1rem; }
.card:hover { border-color: var(--ctp-surface1); }
.loading { color: var(--ctp-subtext0); }
.loading::before { content: ""; display: inline-block; width: 14px; height: 14px; margin-right: 6px; vertical-align: middle;
  border: 2px solid var(--ctp-surface1); border-top-color: var(--ctp-blue); border-radius: 50%; animation: spin 0.6s linear infinite; }
@keyframes spin { to { transform: rotate(360deg); } }
.empty { color: var(--ctp-subtext0); font-style: italic; font-size: 0.8125rem; }
.list-item { display: flex; justify-content: space-between; align-items: center; gap: 0.5rem; padding: 0.5rem;
  border-bottom: 1px solid var(--ctp-surface0); color: var(--ctp-text); }
.list-item:last-child { border-bottom: none; }
.list-item > * { min-width: 0; }
.list-item > .badge, .request-side { flex-shrink: 0; white-space: nowrap; }
.list-item:hover { background: var(--ctp-surface0); }
a.list-item:hover { box-shadow: inset 3px 0 0 var(--ctp-blue); }
a.list-item:active { transform: scale(0.99); }
.wallet-name { color: var(--ctp-blue); font-weight: 600; overflow-wrap: anywhere; }
.wallet-balance { color: var(--ctp-green); font-weight: 600; }
.wallet-address { color: var(--ctp-subtext0); font-size: 0.6875rem; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
.wallet-network { color: var(--ctp-subtext0); font-size: 0.6875rem; }
.slk-name { color: var(--ctp-teal); font-weight: 600; }
.slk-expiry { color: var(--ctp-subtext0); font-size: 0.6875rem; }
.badge { font-size: 0.6875rem; font-weight: 600; text-transform: uppercase; border-radius: 3px; padding: 1px 6px; }
.badge-active, .badge-approved { color: var(--ctp-green); background: rgba(166,227,161,0.1); border: 1px solid rgba(166,227,161,0.2); }
.badge-expired, .badge-revoked, .badge-denied { color: var(--ctp-red); background: rgba(243,139,168,0.1); border: 1px solid rgba(243,139,168,0.2); }
.badge-pending { color: var(--ctp-yellow); background: rgba(249,226,175,0.1); border: 1px solid rgba(249,226,175,0.2); }
.request-action { color: var(--ctp-peach); font-weight: 600; }
.request-time { color: var(--ctp-subtext0); font-size: 0.6875rem; }
.request-main { min-width: 0; flex: 1; }
.request-side { display: flex; flex-direction: column; align-items: flex-end; gap: 0.25rem; }
.request-desc { color: var(--ctp-text); font-size: 0.8125rem; overflow-wrap: anywhere; }
.request-facts { margin: 0.25rem 0; font-size: 0.75rem; }
.request-fact { display: flex; gap: 0.5rem; }
.request-fact-value { color: var(--ctp-text); overflow-wrap: anywhere; word-break: break-all; }
.request-failure { color: var(--ctp-red); font-size: 0.75rem; overflow-wrap: anywhere; }
.badge-succeeded { color: var(--ctp-green); background: rgba(166,227,161,0.1); border: 1px solid rgba(166,227,161,0.2); }
.badge.badge-unconfirmed { color: var(--ctp-subtext0); background: rgba(166,173,200,0.1); border: 1px solid rgba(166,173,200,0.2); }
.badge-failed { color: var(--ctp-red); background: rgba(243,139,168,0.1); border: 1px solid rgba(243,139,168,0.2); }
.badge-withdrawn { color: var(--ctp-subtext0); background: rgba(166,173,200,0.1); border: 1px solid rgba(166,173,200,0.2); }
.request-referral { color: var(--ctp-peach); font-size: 0.75rem; overflow-wrap: anywhere; }
.request-closed { color: var(--ctp-subtext0); font-size: 0.75rem; }
.request-new { box-shadow: inset 3px 0 0 var(--ctp-yellow); }
.request-new-mark { color: var(--ctp-yellow); font-size: 0.6875rem; font-weight: 600; text-transform: uppercase; }
.network-tag { font-size: 0.6875rem; font-weight: 600; color: var(--ctp-subtext0); border: 1px solid var(--ctp-surface1);
  border-radius: 3px; padding: 0 4px; white-space: nowrap; }
.network-tag.network-mainnet { color: var(--ctp-peach); border-color: var(--ctp-peach); background: rgba(250,179,135,0.1); }
.wallet-fact-address { display: block; color: var(--ctp-subtext0); }
.wallet-main { min-width: 0; }
.request-progress { font-size: 0.75rem; color: var(--ctp-subtext0); }
.btn:disabled { opacity: 0.5; cursor: wait; }
.lock-notice { margin: 0.375rem 0; font-size: 0.75rem; }
.storage-banner { margin: 0 0 0.5rem; padding: 0.375rem 0.5rem; border-left: 3px solid var(--ctp-red); color: var(--ctp-text);
  background: rgba(243,139,168,0.1); font-size: 0.8125rem; }
.lock-notice .form-input { width: 200px; }
.balance-figure { text-align: right; }
/* A long wallet name wraps; the balance beside it keeps its room. */
.list-item > .balance-figure { flex-shrink: 0; }
.wallet-balance { white-space: nowrap; }
.badge-unsure { color: var(--ctp-yellow); background: rgba(249,226,175,0.1); border: 1px solid rgba(249,226,175,0.2); }
.request-unsure, .result-unsure { color: var(--ctp-yellow); overflow-wrap: anywhere; }
/* Said where an answer came before its question was read. */
.hold-read-first, .question-said { margin-top: 0.375rem; font-weight: 600; }
.request-earlier-send { color: var(--ctp-peach); font-size: 0.8rem; overflow-wrap: anywhere; }
.kept-send { margin-top: 0.5rem; overflow-wrap: anywhere; }
.kept-send-unsure, .kept-send-unheard { color: var(--ctp-yellow); }
.kept-send-landed, .result-settled { color: var(--ctp-green); overflow-wrap: anywhere; }
.kept-send-failed { color: var(--ctp-text); }
.request-unsure { font-size: 0.75rem; }
.balance-read, .network-note { font-size: 0.6875rem; color: var(--ctp-subtext0); }
.proposal { border-left: 3px solid var(--ctp-yellow); padding-left: 0.5rem; }
.proposal > div:first-child { flex: 1; }
.proposal-gone { border-left-color: var(--ctp-surface1); align-items: flex-start; }
.info-row { display: flex; gap: 0.5rem; padding: 0.25rem 0; }
.info-label { color: var(--ctp-subtext0); min-width: 80px; }
.info-value { color: var(--ctp-text); min-width: 0; overflow-wrap: anywhere; }
.key-tokens > span { display: block; }
.delete-name-hint { font-size: 0.8125rem; margin-bottom: 0.375rem; }
.typed-name { background: var(--ctp-surface0); color: var(--ctp-yellow); padding: 0 0.25rem; border-radius: 3px;
  text-transform: none; white-space: pre-wrap; overflow-wrap: anywhere; }
.form-input.wc-wallet { width: auto; max-width: 100%; min-width: 0; }
/* Said over the page rather than in it: its coming and going moves no card
   under the pointer. */
.stream-notice { position: fixed; top: 0.5rem; left: 50%; transform: translateX(-50%); z-index: 950;
  width: min(40rem, calc(100vw - 2rem)); padding: 0.5rem 0.75rem; border: 1px solid var(--ctp-red); border-radius: 4px;
  background: linear-gradient(rgba(243,139,168,0.1), rgba(243,139,168,0.1)), var(--ctp-mantle); color: var(--ctp-text);
  font-size: 0.8125rem; box-shadow: 0 2px 8px rgba(0,0,0,0.6); }
.btn { display: inline-block; padding: 4px 12px; border-radius: 4px; border: 1px solid var(--ctp-surface1);
  background: var(--ctp-surface0); font-size: 0.75rem; cursor: pointer; color: var(--ctp-text); }
.btn:hover { background: var(--ctp-surface1); }
.btn:active { transform: scale(0.96); }
.btn:focus-visible { outline: 2px solid var(--ctp-blue); }
.btn:disabled { opacity: 0.55; cursor: not-allowed; transform: none; }
.btn-approve { border-color: var(--ctp-green); color: var(--ctp-green); }
.btn-approve:hover { background: rgba(166,227,161,0.15); }
.btn-deny { border-color: var(--ctp-red); color: var(--ctp-red); }
.btn-deny:hover { background: rgba(243,139,168,0.15); }
.btn-primary { border-color: var(--ctp-blue); color: var(--ctp-blue); }
.btn-primary:hover { background: rgba(137,180,250,0.15); }
.btn-group { display: flex; gap: 0.375rem; flex-wrap: wrap; }
.form-group { margin-bottom: 0.75rem; }
.form-label { display: block; font-size: 0.6875rem; color: var(--ctp-subtext0); text-transform: uppercase; margin-bottom: 0.25rem; }
.form-input { width: 100%; background: var(--ctp-crust); border: 1px solid var(--ctp-surface1); border-radius: 4px; padding: 0.375rem 0.5rem; }
.form-input:focus { outline: none; border-color: var(--ctp-blue); box-shadow: 0 0 0 2px rgba(137,180,250,0.15); }
.toast { position: fixed; right: 1rem; bottom: 1rem; z-index: 1000; padding: 0.5rem 1rem; border-radius: 4px;
  color: var(--ctp-crust); animation: slide-up 0.2s ease-out; }
@keyframes slide-up { from { transform: translateY(20px); opacity: 0; } to { transform: none; opacity: 1; } }
.toast-success { background: var(--ctp-green); }
.toast-error { background: var(--ctp-red); }
.toast-warning { background: var(--ctp-yellow); }
.tabs { display: flex; flex-wrap: wrap; gap: 0.25rem; border-bottom: 1px solid var(--ctp-surface0); margin-bottom: 1rem; }
.tab { padding: 0.375rem 0.75rem; cursor: pointer; color: var(--ctp-subtext0); background: none; border: none; }
.tab.active { color: var(--ctp-blue); border-bottom: 2px solid var(--ctp-blue); }
.tab-content { display: none; }
.tab-content.active { display: block; }
.qr-container { display: flex; gap: 1.5rem; background: var(--ctp-crust); padding: 1rem; border-radius: 6px; align-items: center; }
.address-copy { background: var(--ctp-surface0); padding: 0.375rem 0.5rem; border-radius: 4px; cursor: pointer; word-break: break-all; }
.result { margin-top: 0.5rem; font-size: 0.8125rem; }
.secret-box { background: var(--ctp-crust); color: var(--ctp-yellow); padding: 0.5rem; border-radius: 4px; word-break: break-all; user-select: all; }
.text-green { color: var(--ctp-green); } .text-red { color: var(--ctp-red); } .text-yellow { color: var(--ctp-yellow); }
.text-dim { color: var(--ctp-subtext0); }
/* A dialog hangs from the top: a line said under its buttons (an answer
   given before it was read) moves nothing above it. */
.modal-layer { position: fixed; inset: 0; background: rgba(0,0,0,0.7); z-index: 900; display: flex; align-items: flex-start; justify-content: center;
               overflow-y: auto; padding: 12vh 0 1rem; }
.modal-layer .card { width: 400px; max-width: 90vw; }
/* A click on a dialog's text gives it the focus, which it shows as nothing. */
.modal-layer [role="dialog"]:focus { outline: none; }
.matrix-bg { position: fixed; left: 220px; top: 0; right: 0; bottom: 0; z-index: 0; pointer-events: none; opacity: 0.15; }
.hidden { display: none; }
/* Clear All keeps its place while there is nothing to clear: its coming
   moves no card under the pointer. */
#clear-resolved-btn.hidden { display: inline-block; visibility: hidden; }
/* What is being read before a decision stands still, pressed too: its
   buttons are judged by where they stood. */
a.list-item[data-reading]:active, [data-reading] .btn:active { transform: none; }
/* A decision's progress line has its room before it says anything. */
[data-reading] .request-progress { min-height: 1.5em; }
.table-scroll { overflow-x: auto; max-width: 100%; }
/* On a narrow window (a phone, a high zoom) what a request says keeps a
   readable width: its status stands above it, and a value with no room
   beside its label goes under it. */
@media (max-width: 480px) {
  a.list-item[data-request-id] { flex-direction: column; align-items: stretch; }
  a.list-item[data-request-id] > .request-side { order: -1; flex-direction: row; align-items: center; }
  .request-fact, .request-detail .info-row { flex-wrap: wrap; row-gap: 0; }
  .request-fact-value, .request-detail .info-value { flex: 1 1 16ch; }
}
@media (max-width: 768px) {
  body { flex-direction: column; }
  /* The navigation wraps over as many rows as it needs: every page is named whole. */
  .sidebar { width: 100%; min-width: 0; height: auto; flex-direction: row; flex-wrap: wrap; align-items: center;
    position: static; border-right: none; border-bottom: 1px solid var(--ctp-surface0); }
  .logo { padding: 0 0.5rem 0 0; margin: 0; border-bottom: none; }
  .conn-status { display: none; }
  .nav-item { white-space: nowrap; }
  .grid, .grid-2col { grid-template-columns: minmax(0, 1fr); }
  .content { padding: 1rem; }
}
/* The wallet page's header: who on the left, the balance and its Refresh on
   the right; on a narrow screen the balance goes under the name, whole. */
.wallet-head { display: flex; justify-content: space-between; gap: 1rem; align-items: center; flex-wrap: wrap; }
.wallet-head-who { flex: 1 1 14rem; min-width: 0; overflow-wrap: anywhere; }
.wallet-head-balance { flex: 0 1 auto; min-width: 0; margin-left: auto; text-align: right; }
.wallet-head-balance .wallet-balance { white-space: normal; overflow-wrap: anywhere; }
.result-note, .request-note { color: var(--ctp-yellow); overflow-wrap: anywhere; }
.request-note { font-size: 0.75rem; })css";
}

}  // namespace vorn_web::pages
