-- Sounds: the chime played as an effect, the line as a voice (full volume, in the voice group,
-- once), the music our encoder made, and the length of the line as its clip says.
local chime = SoundPlay("demo_chime.wav")
local line = VoicePlay("demo_line", 0.8, true)
print("Demo: the chime plays: " .. tostring(chime ~= nil) .. "; the line plays as a voice: " .. tostring(line ~= nil))
print("Demo: demo_line is " .. string.format("%.2f", GetVoiceLength("demo_line")) .. " seconds long")
local music = AudioPlay("demo_music.aud")
print("Demo: the music plays: " .. tostring(music ~= nil))
