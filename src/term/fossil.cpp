// The serial-link operations the kit uses, carried by the caller link of
// this run. In a local session every operation returns at once and the link
// is never touched.
#include "term/fossil.h"

#include "platform/caller_charset.h"
#include "platform/caller_link.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/idle.h"
#include "platform/link_factory.h"
#include "session/kit_state.h"
#include "session/session_info.h"
#include "term/caller_colors.h"
#include "term/caller_cursor.h"
#include "term/caller_keys.h"
#include "term/supervision.h"

namespace tv {

FossilState Fossil;

namespace {

// The revision a current FOSSIL reports; the link layer stands in for it.
constexpr uint8_t kLinkRevision = 5;
// Longest single wait for room in the link's queue.
constexpr int kWaitSliceMs = 1000;

// The clock as the text hours:minutes:seconds, compared for changes.
struct ClockStamp {
    int h, m, s;
    bool operator==(const ClockStamp&) const = default;
};
ClockStamp ReadStamp() {
    const DosDateTime t = GetDosDateTime();
    return {t.Hour, t.Minute, t.Second};
}

// Counts changes of the clock text; more than 60 means a minute has passed
// without progress.
class MinuteRule {
  public:
    MinuteRule() : last_(ReadStamp()) {}
    // Notes the clock; true once more than 60 changes were seen.
    bool Expired() {
        const ClockStamp now = ReadStamp();
        if (!(now == last_)) {
            ++seconds_;
            last_ = now;
        }
        return seconds_ > 60;
    }

  private:
    ClockStamp last_;
    int seconds_ = 0;
};

// A hang-up or a lost connection must end the program by the carrier-lost
// path even while a send waits for room; the supervision takes that path.
void CheckCarrierWhileWaiting() {
    if (HangupRequested() || !CarrierPresent()) CheckSession();
}

// Moves what the link has received into the key filter; true when a key is
// ready. A lone ESC still held back asks the next wait to end in time.
bool PumpCallerKeys() {
    CallerKeyFilter& keys = CallerKeys();
    if (keys.HasKey()) return true;
    if (!keys.HoldsLoneEsc() && !Link->Status().ReceiveReady) return false;
    // The clock matters only to a lone ESC, one held back or one among the
    // bytes that have come: it is read when there is one, not for every key.
    constexpr long kUnread = -1;
    long now = keys.HoldsLoneEsc() ? KeyClockMs() : kUnread;
    while (!keys.Ready(now) && Link->Status().ReceiveReady) {
        const int b = Link->Receive();
        if (b < 0) break;
        if (b == static_cast<uint8_t>(kEsc) && now == kUnread) now = KeyClockMs();
        keys.Feed(static_cast<uint8_t>(b), now);
    }
    if (keys.Ready(now)) return true;
    const long due = keys.MsUntilDue(now);
    if (due >= 0) WakeWithin(static_cast<int>(due) + 1);
    return false;
}

}  // namespace

void FossilInit(uint8_t port) {
    if (Session.LocalMode) {
        Fossil.FossilActive = true;
        return;
    }
    const bool fresh = !Link;
    if (fresh) {
        CallerKeys().Reset();
        CallerColorRewrite().Reset();
        CallerCursorTrack().Reset();
        switch (Kit.Link) {
            case LinkKind::SocketHandle:
                Link = MakeHandleLink(Kit.LinkHandle);
                break;
            case LinkKind::Stdio:
                Link = MakeStdioLink();
                break;
            case LinkKind::FromDropFile:
                Link = MakeSerialLink(SerialDeviceName(port));
                break;
        }
    }
    Fossil.FossilActive = Link && Link->Attach();
    // A remote session: a Ctrl-C on the line is the caller's, not an end.
    if (fresh && Link) IgnoreInterruptSignal();
    // RV_CHARSET=UTF8 holds from the first byte; AUTO is settled by the
    // terminal probe at the start of the session.
    if (fresh && Link && CharsetFromEnvironment() == CharsetSetting::Utf8) SetCallerUtf8(true);
    // A driver that answers is initialised with the extended call; without
    // one the fallback call is the last one tried.
    Fossil.FossilInitFunction = Fossil.FossilActive ? 0x1C : 0x04;
    Fossil.FossilRevision = Fossil.FossilActive ? kLinkRevision : 0;
    if (fresh && Link) RegisterLinkActions(*Link, [] { return Session.LocalMode; });
}

bool OpenComPort() {
    FossilInit(Session.ComPort);
    if (!Kit.OutBuffered) EnableFlowControl();
    return Fossil.FossilActive;
}

void EnableFlowControl() {
    if (Session.LocalMode || !Link) return;
    Link->EnableFlowControl();
}

bool CharWaiting() {
    if (Session.LocalMode || !Link) return false;
    return PumpCallerKeys();
}

bool CarrierPresent() {
    if (Session.LocalMode || !Link) return true;
    return Link->Carrier();
}

bool TransmitEmpty() {
    if (Session.LocalMode || !Link) return true;
    return Link->Status().TransmitEmpty;
}

uint8_t ReceiveChar() {
    if (Session.LocalMode || !Link) return 0;
    // Callers check CharWaiting first; should nothing be there after all,
    // wait for it as the driver's receive call would, without spinning.
    for (;;) {
        if (PumpCallerKeys()) return CallerKeys().Take();
        CheckCarrierWhileWaiting();
        if (Session.LocalMode) return 0;
        WaitForEvent(kWaitSliceMs);
    }
}

void SendChar(uint8_t b) {
    if (Session.LocalMode || !Link) return;
    if (!Kit.OutBuffered && !TransmitEmpty()) {
        // Every single byte waits until all earlier output has gone out,
        // but never longer than the minute a stalled byte is allowed. The
        // clock is read only once there is something to wait for.
        Link->Flush();
        if (!TransmitEmpty()) {
            MinuteRule rule;
            for (;;) {
                if (rule.Expired()) Halt(7);
                CheckCarrierWhileWaiting();
                if (Session.LocalMode) return;
                Link->WaitWritable(kWaitSliceMs);
                Link->Flush();
                if (TransmitEmpty()) break;
            }
        }
    }
    Text unused;
    CallerCursorTrack().Follow(std::string_view(reinterpret_cast<const char*>(&b), 1), unused);
    // A byte the link takes at once needs no clock.
    if (Link->SendByte(b)) return;
    MinuteRule rule;
    bool expired = false;
    for (;;) {
        CheckCarrierWhileWaiting();
        if (Session.LocalMode) return;
        Link->WaitWritable(kWaitSliceMs);
        expired = rule.Expired();
        if (Link->SendByte(b) || expired) break;
    }
    // The test follows the loop: a byte taken only after more than sixty
    // clock changes still counts as a stall.
    if (expired) Halt(7);
}

namespace {

// What a block write took; nothing taken at all means the queue is full
// and the caller is not reading: wait for room here so that the caller's
// retry loop does not spin.
std::size_t AfterBlockWrite(const Text& text, std::size_t taken) {
    if (taken == 0 && !text.empty()) Link->WaitWritable(kWaitSliceMs);
    return taken;
}

}  // namespace

std::size_t BlockWrite(const Text& text) {
    if (Session.LocalMode || !Link) return text.size();
    return AfterBlockWrite(
        text, Link->SendBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::size_t BlockWrite(const Text& text, WireMemo& memo) {
    if (Session.LocalMode || !Link) return text.size();
    return AfterBlockWrite(
        text, Link->SendBlock(reinterpret_cast<const uint8_t*>(text.data()), text.size(), memo));
}

}  // namespace tv

namespace tv {

void TakeCallerHeight() {
    if (Session.LocalMode || !Link) return;
    if (const int rows = Link->ScreenRows(); rows > 0) CallerCursorTrack().SetRows(rows);
}

void SetCallerUtf8(bool on) {
    if (Link) Link->SetUtf8(on);
    CallerColorRewrite().SetUtf8(on);
}

const Text& CallerForm(const Text& text, Text& scratch) {
    // Kept from call to call (nothing here sends), so a rewrite allocates
    // only when a text is longer than any before.
    static Text colored;
    const bool recolored = CallerColorRewrite().Apply(text, colored);
    const Text& shown = recolored ? colored : text;
    if (CallerCursorTrack().Follow(shown, scratch)) return scratch;
    if (!recolored) return text;
    scratch.swap(colored);
    return scratch;
}

const Text& CallerForm(const Text& text, Text& scratch, RememberedForm& memo) {
    CallerColors& colors = CallerColorRewrite();
    CallerCursor& cursor = CallerCursorTrack();
    if (memo.known && memo.colorsBefore == colors.Saved() && memo.cursorBefore == cursor) {
        colors.Restore(memo.colorsAfter);
        cursor = memo.cursorAfter;
        return memo.same ? text : memo.form;
    }
    memo.colorsBefore = colors.Saved();
    memo.cursorBefore = cursor;
    memo.wire.Forget();
    const Text& form = CallerForm(text, scratch);
    memo.known = true;
    memo.same = &form == &text;
    if (memo.same) {
        memo.form.clear();
    } else {
        memo.form = form;
    }
    memo.colorsAfter = colors.Saved();
    memo.cursorAfter = cursor;
    return form;
}

void SendCallerOnly(const Text& text) {
    if (Session.LocalMode || !Link) return;
    Text rest;
    if (const Text& form = CallerForm(text, rest); &form != &rest) rest = form;
    for (;;) {
        CheckSession();
        if (Session.LocalMode) return;
        const std::size_t taken = BlockWrite(rest);
        if (taken >= rest.size()) return;
        rest.erase(0, taken);
    }
}

}  // namespace tv
