/*
 * Turns a given time into the two clock texts and runs down the lamps' timers. Both clocks measure
 * from param->loginClock, and making the service's text also rewrites the service date and time in
 * param.
 */
#include "screens/Clocks.h"

#include "config/Param.h"
#include "screens/client.h"
#include "ui/Button.h"
#include "ui/Field.h"

#include <cstdio>

void connectTimeText(std::time_t now, char* out, size_t size) {
    const int32_t s = int32_t(now - param->loginClock);
    // Whole minutes only: 7384 seconds give 2h and 3m, and the last 4 seconds are dropped.
    std::snprintf(out, size, "     %2dh   %2dm", s / 3600, (s % 3600) / 60);
}

void serverTimeText(std::time_t now, char* out, size_t size) {
    // Log-on at 1000 here and 1600 there makes 1060 here 1660 there.
    const std::time_t t = now + param->serviceClock - param->loginClock;
    std::tm fields{};
    (void)localtime_r(&t, &fields);
    // As struct tm counts them: years from 1900, months from 0.
    param->serviceYear = fields.tm_year;
    param->serviceMonth = fields.tm_mon;
    param->serviceDay = fields.tm_mday;
    param->serviceHour = fields.tm_hour;
    param->serviceMinute = fields.tm_min;
    param->serviceSecond = fields.tm_sec;
    char stamp[64];
    (void)asctime_r(&fields, stamp);
    // " Mon dd hh:mm": the blank after the weekday up to the minutes.
    stamp[16] = '\0';
    std::snprintf(out, size, "%s", stamp + 3);
}

void setClocks(Field* connectTime, Field* serverTime, std::time_t now) {
    char text[64];
    connectTimeText(now, text, sizeof text);
    (void)connectTime->SetText(text);
    serverTimeText(now, text, sizeof text);
    (void)serverTime->SetText(text);
}

void tickLamps(std::initializer_list<Lamp> lamps, int32_t seconds) {
    for (Lamp l : lamps) {
        // A dark lamp's timer is left alone.
        if (l.button->GetState() != 0) continue;
        *l.timer -= seconds;
        if (*l.timer <= 0) {
            *l.timer = 0;
            (void)l.button->SetState(1);
        }
    }
}
