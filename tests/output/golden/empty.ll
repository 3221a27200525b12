*** INFORMATION DEL MODELE ***

numero total de resonances 0
model_type MODELE_ELEMENTAIRE
son /tmp/silence.wav
date Sun Feb  9 23:59:59 2025
sample_rate 22050.000000
niveau_analyse 0

niveau 0
  t1 0.000000 t2 0.000000 wsize 0.100000 fftsize 0.000000
  window type BLACKMAN_HARRIS_3_(-92_dB)  left_dB_floor -80.000000 right_dB_floor -96.000000 peak_width 1 peak_height 2.000000 peak_mode 0
  peak_match_type 1 peak_threshold 0.000000
  double_mode 0 max_d_band 0.000000 min_d_reldeltaT 0.000000 check_mode 0 res_match_type 0 res_threshold 0.000000
  psize1 12 psize2 0 ele_model_size 0 model_size 0

norVax -i/tmp/silence.wav -R22050.000000 -t0.000000 -T0.000000 -w0.100000 -f0.000000 -P0 -L1 -l2.000000 -a-80.000000 -A-96.000000 -m1 -s0.000000 -c4

model_size 0

