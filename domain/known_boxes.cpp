/*
 * Out-of-line lookups in kKnownBoxes, searched in table order: the first entry whose answer code
 * or type matches, otherwise nullptr.
 */
#include "domain/known_boxes.h"

namespace tavrinel {

const KnownBox* FindKnownBox(std::uint8_t answerCode) {
    for (const KnownBox& known : kKnownBoxes)
        if (known.answerCode == answerCode)
            return &known;
    return nullptr;
}

const KnownBox* FindKnownBox(BoxType type) {
    for (const KnownBox& known : kKnownBoxes)
        if (known.type == type)
            return &known;
    return nullptr;
}

} // namespace tavrinel
