#pragma once
// A splash screen in the running game's data folder, as a game ships one: a small picture saved
// by the texture's own writer.

#include "shell/GameEngine.h"
#include "meta/MetaStream.h"
#include "render/textures/ZarnTexture.h"

inline bool WriteSplashScreen(const char* file)
{
    ZarnTexture splash;
    if (!splash.Create(4, 4, true, false))
        return false;
    String name = GameEngine::Get()->GetGameDataPath();
    name.Append(file);
    MetaStream out;
    return out.Open(name, MetaStream::eMode_Write) && splash.LoadImage(out) && out.Close();
}
