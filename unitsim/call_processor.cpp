/*
 * Decodes one RPC call message, dispatches it, and turns the outcome into a ReplyPlan shaped by
 * any fault found for the call. process parses the header and answers unusable or wrong-version
 * messages directly. It consults the power-cut table and either cuts power at once or marks the
 * plan to cut afterwards. answer consults the fault table through take. AcceptStatus and
 * StopReading faults replace the reply without dispatching. Other faults alter the xid, the first
 * result word or the reply length, or change how the transport delivers the bytes. Calls to
 * programs the dispatcher cannot name consult neither table.
 */
#include "call_processor.hpp"

namespace unitsim {

namespace {

// For an Oversized fault, results shorter than this are followed by zeros until they reach 2000
// bytes. For example, 24 bytes of results get 1976 zero bytes.
constexpr size_t kOversizedResults = 2000;
constexpr size_t kFragmentedParts = 3;

// Moves the writer's bytes into a Send plan with the default one fragment and one copy.
ReplyPlan send(XdrWriter &&writer)
{
    ReplyPlan plan;
    plan.action = ReplyPlan::Action::Send;
    plan.message = std::move(writer.data());
    return plan;
}

} // namespace

ReplyPlan CallProcessor::process(std::span<const uint8_t> message, ConnectionId connection, std::string_view channel)
{
    XdrReader reader(message);
    CallHeader header;
    switch (readCallHeader(reader, header)) {
    case CallParse::Unusable:
        // A default ReplyPlan is Silent, so a message that cannot be used gets no answer.
        return ReplyPlan{};
    case CallParse::WrongRpcVersion: {
        XdrWriter denial;
        // Answered with the xid read so far; no fault or power cut is consulted for it.
        writeRpcMismatch(denial, header.xid);
        return send(std::move(denial));
    }
    case CallParse::Ok:
        break;
    }

    const std::string_view program = dispatcher_.programName(header.program);
    const PowerCutMoment cut =
        program.empty() ? PowerCutMoment::None : powerCuts_.take(program, header.procedure);
    // A cut on receipt happens before any answer is built.
    if (cut == PowerCutMoment::Received)
        cutPower();
    ReplyPlan plan = answer(header, reader, program, connection, channel);
    plan.cutPowerAfter = cut == PowerCutMoment::Answered;
    return plan;
}

ReplyPlan CallProcessor::answer(const CallHeader &header, XdrReader &reader, std::string_view program,
                                ConnectionId connection, std::string_view channel)
{
    // Faults are looked up only for programs the dispatcher names.
    const std::optional<FaultSpec> fault =
        program.empty() ? std::nullopt : faults_.take(program, header.procedure);

    XdrWriter reply;
    if (fault && fault->kind == FaultKind::AcceptStatus) {
        // The unit turns the call away: it is not carried out.
        writeAcceptedReply(reply, header.xid, fault->acceptStatus);
        return send(std::move(reply));
    }
    if (fault && fault->kind == FaultKind::StopReading) {
        // The unit hangs before it gets to the call: it is not carried out.
        ReplyPlan plan;
        plan.action = ReplyPlan::Action::StopReading;
        return plan;
    }

    XdrWriter results;
    const bool turnDown = fault && fault->kind == FaultKind::Status;
    // A Status fault's value goes into the call context so the dispatched procedure can see it. It
    // is also written over the first four result bytes below, when dispatch succeeds.
    const CallContext context{header, connection, channel,
                              turnDown ? std::optional<uint32_t>(fault->status) : std::nullopt};
    const AcceptStat stat = dispatcher_.dispatch(context, reader, results);
    const bool withResults = stat == AcceptStat::Success || stat == AcceptStat::ProgMismatch;
    // Results shorter than one 4-byte word are left untouched.
    if (turnDown && stat == AcceptStat::Success && results.size() >= 4)
        storeBe32(results.data().data(), fault->status);

    // The shift is unsigned: a WrongXid fault on xid 0 answers with 0xFFFFFFFF.
    uint32_t xid = header.xid;
    if (fault && fault->kind == FaultKind::WrongXid)
        xid = header.xid - 1;
    if (fault && fault->kind == FaultKind::NextXid)
        xid = header.xid + 1;
    writeAcceptedReply(reply, xid, static_cast<uint32_t>(stat));
    // Cut counts cutAfter from the start of the results. If the header were 24 bytes, cutAfter 2
    // would leave a 26-byte reply; a reply already that short is kept whole.
    const size_t headerBytes = reply.size();
    if (withResults)
        reply.bytes(results.data());
    if (fault && fault->kind == FaultKind::Oversized && withResults && results.size() < kOversizedResults)
        reply.zeros(kOversizedResults - results.size());
    if (fault && fault->kind == FaultKind::Cut && reply.size() > headerBytes + fault->cutAfter)
        reply.data().resize(headerBytes + fault->cutAfter);

    ReplyPlan plan = send(std::move(reply));
    if (!fault)
        return plan;
    // Delivery faults act on the reply that has already been encoded, and the call itself has
    // already been dispatched. Silence and Close still carry the call out but send nothing back.
    switch (fault->kind) {
    case FaultKind::Silence:
        plan.action = ReplyPlan::Action::Silent;
        break;
    case FaultKind::Close:
        plan.action = ReplyPlan::Action::Close;
        break;
    case FaultKind::CloseAfterMark:
        plan.action = ReplyPlan::Action::MarkThenClose;
        break;
    case FaultKind::Fragmented:
        plan.fragments = kFragmentedParts;
        break;
    case FaultKind::Twice:
        plan.copies = 2;
        break;
    // These kinds have already shaped the bytes or returned earlier.
    case FaultKind::StopReading: // planned above
    case FaultKind::NextXid:
    case FaultKind::Cut:
    case FaultKind::WrongXid:
    case FaultKind::Oversized:
    case FaultKind::AcceptStatus:
    case FaultKind::Status:
        break;
    }
    return plan;
}

} // namespace unitsim
