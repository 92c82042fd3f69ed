#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "app/timer.h"
#include "overlay/canvas.h"
#include "virtual_scheduler.h"

// A timer on the offscreen platform, driven by virtual time.
class TimerTest : public ::testing::Test {
  protected:
    void SetUp() override { build(); }
    void TearDown() override { delete root.data(); }

    void build() {
        root = new QWidget;
        timer = std::make_unique<FloatingTimer>(root.data(), Services{scheduler});
        // No test plays through the machine's real sound server.
        timer->services.alarm.play_in_background = nullptr;
        root->show();
    }

    // The main copy of the digits: what the user reads.
    const overlay::CanvasItem& main_item() const {
        const auto& items = timer->canvas->items();
        for (const auto& item : items)
            if (item.tags.contains("main_text")) return item;
        ADD_FAILURE() << "no item tagged main_text";
        return items.front();
    }
    QString shown_text() const { return main_item().text; }
    QString shown_color() const { return main_item().fill; }

    platform::VirtualScheduler scheduler;
    QPointer<QWidget> root;
    std::unique_ptr<FloatingTimer> timer;
};
