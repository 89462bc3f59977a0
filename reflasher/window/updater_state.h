// The state every step of the updater shares. It lives as long as the window;
// the procedures read and write it directly and report through it (Er,
// Instring, UpdateState), never through results.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

struct UpdaterState {
    int32_t Linknum = 0;  // first link to the unit (made with its address); kept, never used for commands
    int32_t LinknumI = 0; // second link to the unit (made on the open connection); copied into budlink
    int32_t budlink = 0;  // link used for every device command; 0 = no link
    int16_t Er = 0;       // status of the last library call or device command; 0 = success

    QString NL;       // line break between the lines of the multi-line boxes (CR LF)
    QString Instring; // reply of the last device query; also the work text of the unit check
    QString OldIDN;   // identity of the unit captured at link time
    QString NewIDN;   // identity read back after the rewrite
    QString SNstring; // serial number text taken from OldIDN
    QString macaddr;  // the unit's MAC address, 12 hexadecimal digits
    QString userIDN;  // the unit's user-defined identity, when it has one
    int16_t userIDNFlg = 0; // 1 when userIDN holds a user-defined identity

    int16_t Lockstate = 0;   // calibration lock at link time; 1 = was locked (and has been unlocked)
    int16_t UpdateState = 0; // 0 idle, 1 unit verified, 2 flash programmed, 3 identity rewritten
    int16_t MsgSentFlg = 0;  // 1 = the link carried traffic since the last keep-alive tick

    QString CmdStr;  // command text handed to DevIO
    QString ReadBuf; // the empty reply buffer: 100 blanks
    QString SrvrIP;  // the search buffer, then the chosen server address

    // The web pages stored by the reload step, in order; PageCount of the 11 places are used.
    std::array<QString, 11> PageFiles;
    int16_t PageCount = 0;
};
