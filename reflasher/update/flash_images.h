// PrgmFlash: the three flash images, always in the same order (boot block,
// factory code, blank user program), each through the library's flash_file.
// It stops at the first failure; on success UpdateState becomes 2.
#pragma once

class Frm1;

class FlashImages {
public:
    explicit FlashImages(Frm1 &frm1) : w(frm1) {}

    void PrgmFlash();

private:
    Frm1 &w;
};
