#pragma once

#include <QIcon>

class Form1;
class SkinEngine;

// The project's icon, from the resources built into the program.
QIcon ApplicationIcon();

// The connection window's load steps, in order: skin, centring, caption, icon, the occasional
// maker's page, the splash, the hand pointer, the fields from the store and the automatic
// "Next >". A step that fails is skipped and start-up goes on.
void RunStartup(Form1& form1, SkinEngine& skin);
