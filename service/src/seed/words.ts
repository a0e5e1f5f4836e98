/** Word lists the demo world is made from. */

export const FIRST_NAMES = [
  'Ava', 'Milo', 'Nia', 'Theo', 'Zara', 'Kai', 'Luca', 'Iris', 'Omar', 'Yuki', 'Rhea', 'Dante', 'Suki', 'Felix', 'Noor', 'Jonah',
  'Mara', 'Eli', 'Priya', 'Cole', 'Lena', 'Remy', 'Ines', 'Tariq', 'Sol', 'Wren', 'Bea', 'Arlo', 'Esme', 'Kofi', 'Lior', 'Maya',
  'Niko', 'Odette', 'Pax', 'Quinn', 'Rosa', 'Silas', 'Tove', 'Uma', 'Vince', 'Xio',
];

export const STAGE_NAMES = [
  'Velvet Static', 'Moth Choir', 'Neon Harbor', 'Glass Tides', 'Paper Moons', 'Lowlight', 'Saint Cinder', 'Hollow Arcade', 'Kairo Blue',
  'Midnight Loom', 'Softcore Sun', 'Ember Atlas', 'Quiet Riot Club', 'Polaroid Ghost', 'Juniper Wave', 'Static Bloom', 'Cobalt Youth',
  'Lunar Drift', 'Fever Garden', 'Orchid Tape', 'Nova Hollow', 'Rust & Honey', 'Sable Fox', 'Dusk Parade', 'Vapor Saints', 'Marble Echo',
  'Copper Skies', 'Wildflower Dept', 'Tape Hiss', 'Crystal Motel',
];

export const ADJECTIVES = [
  'Electric', 'Hollow', 'Golden', 'Broken', 'Silent', 'Neon', 'Velvet', 'Burning', 'Frozen', 'Lucid', 'Wild', 'Faded', 'Crimson', 'Lonely',
  'Paper', 'Midnight', 'Cosmic', 'Sugar', 'Quiet', 'Restless', 'Static', 'Violet', 'Glass', 'Heavy', 'Slow', 'Bitter', 'Blue', 'Tender',
];

export const NOUNS = [
  'Hearts', 'Skyline', 'Summer', 'Ghosts', 'Rivers', 'Highway', 'Signals', 'Bloom', 'Satellites', 'Fever', 'Motel', 'Tides', 'Echoes',
  'Lights', 'Parade', 'Orbit', 'Garden', 'Static', 'Weather', 'Arcade', 'Cathedral', 'Daydream', 'Mirage', 'Voltage', 'Lagoon', 'Window',
  'Horizon', 'Letters', 'Shadows', 'Honey',
];

export const SINGLE_WORDS = [
  'Afterglow', 'Undertow', 'Gravity', 'Nightcall', 'Wavelength', 'Overcast', 'Solstice', 'Kaleidoscope', 'Heatwave', 'Daybreak', 'Reverie',
  'Nocturne', 'Sidewalk', 'Sunburn', 'Lullaby', 'Riptide', 'Prism', 'Moonlit', 'Backseat', 'Skylight',
];

export const GENRES = ['indie pop', 'lo-fi', 'house', 'drum & bass', 'alt r&b', 'shoegaze', 'synthwave', 'hip hop', 'ambient', 'afrobeats', 'garage', 'dream pop'];

export const CITIES = ['Berlin', 'Lagos', 'Brooklyn', 'Manchester', 'Seoul', 'São Paulo', 'Melbourne', 'Toronto', 'Lisbon', 'Nairobi', 'Oslo', 'Mexico City'];

export const BIOS = [
  'Making songs in a bedroom with the window open.',
  'Bass first, questions later.',
  'Late-night synths and early-morning coffee.',
  'Crate digger. Playlist maker. Chronic repeat-button presser.',
  'DJ sets every other Friday. Come say hi.',
  'Producer for hire, sad songs for free.',
  'Field recordings + drum machines.',
  'Here for the underground.',
  'If it has a 303 in it, I will listen.',
  'Writing songs about weather and leaving.',
  'Tape loops and unfinished demos.',
  'Dancing is a love language.',
];

export const CAPTIONS = [
  'new one, turn it up', 'this loop has been stuck in my head all week', 'made this at 3am, no regrets', 'sunset session ☀️',
  'first time sharing this one', 'for the late-night drivers', 'cooked this up with friends', 'can’t stop playing this',
  'demo version, tell me what you think', 'rainy day mood', 'B-side energy', 'the drop at 0:45 though', 'studio diaries pt. 3',
  'soundtrack to my commute', 'live from the basement', '', '', 'who else has this on repeat', 'weekend starts now', 'found this gem',
];

export const COMMENTS = [
  'this is so good', 'on repeat all day', 'the bassline!!', 'need this on every platform', 'instant add to my playlist',
  'the transition at the end 🔥', 'who made the artwork? it is perfect', 'more of this please', 'vibes are immaculate',
  'underrated', 'I felt this one', 'saving this for my night drive', 'been waiting for this', 'so clean', 'the vocals 😭',
  'how is this not everywhere yet', 'this deserves way more plays', 'love the mix', 'chills every time', 'perfect for studying',
];

export const REPLIES = ['agreed!', 'right??', 'same here', 'facts', 'thank you so much 🙏', 'glad you like it', 'yesss', 'exactly what I thought'];

export const MESSAGES = [
  'have you heard this yet?', 'ok this one is unreal', 'are you going to the show on friday?', 'sending you my new demo',
  'that set last night was wild', 'can you send me the stems?', 'haha yes', 'listening now', 'this reminds me of summer',
  'we should collab', 'what are you working on?', 'added it to our playlist', 'lol', 'see you there!', 'love this',
  'the second half is the best part', 'morning ☕', 'let me know what you think', 'on my way', 'big fan of this one',
];

export const PLAYLIST_NAMES = [
  'Late Night Drives', 'Sunday Reset', 'Basement Bangers', 'Focus Mode', 'Heartbreak Hotel', 'Golden Hour', 'Gym Fuel', 'Rainy Windows',
  'Underground Finds', 'Summer 26', 'Lo-fi Study', 'Warehouse Ready', 'Soft Landing', 'Road Trip', 'Deep Cuts', 'Daydreams',
  'After Party', 'Morning Coffee', 'Moody Blues', 'Fresh Finds',
];

export const CATALOG_ARTISTS = [
  'Luna Vale', 'The Static Gardens', 'Marlow Keys', 'Desert Radio', 'Ivy Calloway', 'North Sea Choir', 'Jade Ortega', 'Velours',
  'Tommy Aldana', 'Sister Satellite', 'Ocean Avenue Band', 'Kaito Mori',
];

export const LYRIC_LINES_EN = [
  'I was driving with the windows down', 'the city lights were calling out my name', 'every signal turning gold', 'we were younger than the night',
  'hold on to the sound', 'nothing ever stays the same', 'I can feel it in the static', 'dancing on the edge of June',
  'say it like you mean it', 'the radio is playing our song', 'we could be anywhere tonight', 'counting headlights on the highway',
  'and the morning never came', 'I keep it on repeat', 'falling slow like summer rain', 'tell me where the river goes',
];

export const LYRIC_LINES_ES: [string, string][] = [
  ['bailando bajo la luna', 'dancing under the moon'], ['la ciudad no duerme', 'the city never sleeps'], ['tu voz en la radio', 'your voice on the radio'],
  ['nunca es demasiado tarde', 'it is never too late'], ['corazón de cristal', 'heart of glass'], ['vamos a perdernos', 'let us get lost'],
  ['el verano se fue', 'the summer is gone'], ['todo brilla esta noche', 'everything shines tonight'],
];
