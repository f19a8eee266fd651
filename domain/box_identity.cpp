/*
 * Tells a FenraS-FenraB box on controller sub-version 42 by its identity.
 */
#include "domain/box_identity.h"

namespace tavrinel {

bool IsFirmwareRev42(const BoxIdentity& box) {
    return box.typeCode == BoxType::FenraSFenraB && box.controller.sub == 42 &&
           box.controller.third >= 0;
}

} // namespace tavrinel
