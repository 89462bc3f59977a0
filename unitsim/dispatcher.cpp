/*
 * Keeps a map from program number to one served version, a name and a map of procedure handlers.
 * dispatch checks the call's program, then its version, then its procedure, in that order, and
 * runs the handler it finds. On a version mismatch it writes the single served version twice, as
 * lowest and highest, before any handler runs. Connection-closed hooks run in the order they were
 * registered.
 */
#include "dispatcher.hpp"

namespace unitsim {

void Dispatcher::addProgram(uint32_t number, uint32_t version, std::string name)
{
    Program &program = programs_[number];
    program.version = version;
    program.name = std::move(name);
    // Adding a number again keeps the handlers already registered but resets procedure 0 to this
    // handler, which decodes nothing and succeeds.
    program.procedures[0] = [](const CallContext &, XdrReader &, XdrWriter &) { return AcceptStat::Success; };
}

void Dispatcher::addProcedure(uint32_t program, uint32_t procedure, ProcedureHandler handler)
{
    // at() throws std::out_of_range for a program never added, so addProgram must come first;
    // adding a procedure twice keeps the later handler.
    programs_.at(program).procedures[procedure] = std::move(handler);
}

std::string_view Dispatcher::programName(uint32_t number) const
{
    auto it = programs_.find(number);
    return it == programs_.end() ? std::string_view{} : std::string_view{it->second.name};
}

AcceptStat Dispatcher::dispatch(const CallContext &context, XdrReader &args, XdrWriter &results) const
{
    auto program = programs_.find(context.header.program);
    if (program == programs_.end())
        return AcceptStat::ProgUnavail;
    if (program->second.version != context.header.version) {
        results.u32(program->second.version); // lowest and highest supported
        results.u32(program->second.version);
        return AcceptStat::ProgMismatch;
    }
    auto procedure = program->second.procedures.find(context.header.procedure);
    if (procedure == program->second.procedures.end())
        return AcceptStat::ProcUnavail;
    return procedure->second(context, args, results);
}

void Dispatcher::connectionClosed(ConnectionId connection) const
{
    for (const auto &hook : closedHooks_)
        hook(connection);
}

} // namespace unitsim
