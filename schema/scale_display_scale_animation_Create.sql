CREATE TABLE IF NOT EXISTS scale_display_scale_animation (
    name TEXT NOT NULL,
    transition_effect INTEGER DEFAULT 1,
    transition_effect_mode INTEGER DEFAULT 0,
    interval INTEGER DEFAULT 700,
    enabled INTEGER DEFAULT 1
);
