#include "workflow/MotionPreference.h"

MotionPreference& MotionPreference::shared() {
    static MotionPreference preference(qgetenv("VANTREL_REDUCE_MOTION") == "1");
    return preference;
}

void MotionPreference::setReduceMotion(bool reduceMotion) {
    m_reduceMotion = reduceMotion;
    emit changed();
}
