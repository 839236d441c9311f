#pragma once

class Form1;
class SkinEngine;

// The connection window's load steps, in order: skin, centring, caption, icon, the occasional
// maker's page, the splash, the hand pointer, the fields from the store and the automatic
// "Next >". A step that fails is skipped and start-up goes on.
void RunStartup(Form1& form1, SkinEngine& skin);
