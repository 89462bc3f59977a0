/*
 * Parses the unit simulator's options about starting again into BootOptions and supplies their
 * usage text. isBootOption tells the caller which names belong here, and parseBootOption then
 * takes one name and its value at a time. The path options are overwritten when repeated, while
 * each --reboot-change and --power-cut adds an entry. A failure leaves a reason in error instead.
 */
#include "boot_options.hpp"

#include "firmware_boot.hpp"

#include <charconv>

namespace unitsim {

namespace {

// N:FIELD=VALUE
bool parseChange(std::string_view text, RebootChange &change)
{
    // The first ':' and the first '=' split the text, and '=' must come after ':'. "2:serial=A1"
    // gives reboot 2, field "serial" and value "A1"; with "1:user-idn=a=b" the value is "a=b".
    const size_t colon = text.find(':');
    const size_t equals = text.find('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon)
        return false;
    // The number must fill everything before the colon: "2x:", an empty number and "0:" are all
    // refused, and so is a number too large for uint32.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + colon, change.reboot);
    if (ec != std::errc{} || end != text.data() + colon || change.reboot == 0)
        return false;
    change.field = std::string(text.substr(colon + 1, equals - colon - 1));
    change.value = std::string(text.substr(equals + 1));
    // Field and value are tried on a throwaway Identity, so an unknown field or a value it does
    // not accept fails here; the change is only recorded now, not applied.
    Identity probe;
    return applyIdentityField(probe, change.field, change.value);
}

} // namespace

bool isBootOption(std::string_view name)
{
    // Names are compared with their leading dashes. Every name listed here must reach
    // parseBootOption, whose last branch treats any name not matched earlier as --reboot-change.
    return name == "--state-file" || name == "--reboot-change" || name == "--persist" || name == "--power-cut";
}

bool parseBootOption(std::string_view name, std::string_view value, BootOptions &options, std::string &error)
{
    // Both path options refuse an empty value, and the message names a folder or a file name to
    // suit the option.
    if (name == "--state-file" || name == "--persist") {
        if (value.empty()) {
            error = std::string(name) + " needs a " + (name == "--persist" ? "folder" : "file name");
            return false;
        }
        (name == "--persist" ? options.persistDir : options.stateFile) = std::string(value);
        return true;
    }
    if (name == "--power-cut") {
        PowerCut cut;
        std::string why;
        // Parsing is left to parsePowerCut, and its reason is appended after the option and its
        // value.
        if (!parsePowerCut(value, cut, why)) {
            error = "--power-cut " + std::string(value) + ": " + why;
            return false;
        }
        options.powerCuts.push_back(std::move(cut));
        return true;
    }
    // A name reaches this point only as --reboot-change, as long as callers pass only names
    // isBootOption accepts.
    RebootChange change;
    if (!parseChange(value, change)) {
        error = "--reboot-change: '" + std::string(value) +
                "' is not N:FIELD=VALUE with N from 1 and an acceptable value (unitsim --help)";
        return false;
    }
    options.changes.push_back(std::move(change));
    return true;
}

// Each line starts with two spaces and the descriptions start after 23 characters, so the block
// fits into the program's usage text.
std::string bootOptionsUsage()
{
    return "  Starting again, and what tests read:\n"
           "  --state-file FILE    write the unit's state to FILE when it ends: one\n"
           "                       'key=value' line each for the identity it runs with and\n"
           "                       the one it has saved (idn, serial, revision, fw-date,\n"
           "                       user-idn, cal-date, cal-lock, mac, each also as saved.KEY),\n"
           "                       the saved network settings and GPIB address (saved.ip,\n"
           "                       saved.netmask, saved.gateway, saved.static-ip,\n"
           "                       saved.gpib-address), power-on, reboots, images-booted,\n"
           "                       pending-image and pages\n"
           "  --reboot-change N:FIELD=VALUE\n"
           "                       after reboot N (from 1) the unit comes back with FIELD\n"
           "                       (serial, revision, fw-date, user-idn or mac) set to VALUE,\n"
           "                       as if it had not kept what was saved (repeatable)\n"
           "  A reboot after the factory-code area was programmed starts that image: the\n"
           "  unit then reports the image's firmware date and revision, its serial number\n"
           "  and MAC address, and no user identity; the lock and the calibration date\n"
           "  stay. An image whose bytes do not add up to 0 modulo 256 brings the unit\n"
           "  back in its recovery state (revision 'recovery', date 00.00.00), and so does\n"
           "  an incomplete one: a stream that stopped on a whole 64 KiB block before the\n"
           "  end of the factory-code area (0x60000), as a transfer cut short does; an image\n"
           "  ends with a shorter block or at that end.\n"
           "  --persist DIR        keep what survives a power cut in DIR (created if missing;\n"
           "                       the file DIR/unit-state): the flash (every stream\n"
           "                       programmed, the web pages, the factory-code image\n"
           "                       programmed but not yet started, with its completeness) and\n"
           "                       the saved configuration (identity, settings, interface and\n"
           "                       host names). Written at once, and again after every flash\n"
           "                       block written, every save (*SAV 0, the save procedure) and\n"
           "                       every reboot, each time whole into a new file that then\n"
           "                       replaces the old one: SIGKILL leaves the last one written.\n"
           "                       Identity changes not saved are not kept, as across a reboot.\n"
           "                       Started again with DIR holding a state, the unit comes up as\n"
           "                       after a power cut: a factory-code image programmed and not\n"
           "                       yet started starts now (power-on=image), or the recovery\n"
           "                       state when it is incomplete or fails its checksum\n"
           "                       (power-on=recovery); otherwise the saved identity and\n"
           "                       settings (power-on=saved) (power-on: a line of the\n"
           "                       --state-file). The identity options, --ifname, --hostname\n"
           "                       and --bus-address then do not apply: they give the state\n"
           "                       of a unit switched on for the first time\n"
           "                       (power-on=options). Reboot counts start again from 0.\n"
           "  --power-cut N:PROGRAM:PROC[:MOMENT]\n"
           "                       cut the power at the N-th call (from 1) of PROGRAM (portmap,\n"
           "                       core, abort or config) and PROC (a number or *), counting\n"
           "                       calls on every connection: the unit ends at once with status\n"
           "                       0, printing 'unitsim: power cut' on standard error and\n"
           "                       writing nothing more (no --persist write, no --state-file).\n"
           "                       MOMENT 'received' (default): once the call is received and\n"
           "                       logged, neither carried out nor answered; 'answered': once it\n"
           "                       is carried out and its answer handed to the socket (a reboot\n"
           "                       call is then answered, the reboot never happens); a fault\n"
           "                       on that call still shapes its answer. Repeatable; the first\n"
           "                       to fall ends the unit. E.g. 131:config:10003, while the\n"
           "                       first image sent is the factory code, keeps 2 blocks of it\n"
           "                       (a block takes 65 flash records); 1:config:22 stops before\n"
           "                       the save procedure.\n";
}

} // namespace unitsim
