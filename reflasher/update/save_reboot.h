// Save + Reboot (cmdReboot): the unit saves its configuration and reboots;
// the program closes its connection and waits with the window in the state
// that asks for the unit to be found and relinked. The update sequence runs
// it as a step; the window never enables its button.
#pragma once

class Frm1;

class SaveReboot {
public:
    // Connects itself to cmdReboot.
    explicit SaveReboot(Frm1 &frm1);

    void cmdReboot_Click();

private:
    Frm1 &w;
};
